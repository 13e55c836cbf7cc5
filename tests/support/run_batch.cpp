#include "tests/support/run_batch.h"

#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::test {

namespace {
    std::string slurp(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
} // namespace

BatchResult runBatch(const std::string& cwd, const std::vector<std::string>& args)
{
    // Captured through files: a pipe could fill while we wait for the child.
    char outName[] = "/tmp/velmora-out-XXXXXX";
    char errName[] = "/tmp/velmora-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(outFd, 1);
        ::dup2(errFd, 2);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv;
        std::string program = VELMORA_BATCH;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(outFd);
    ::close(errFd);
    BatchResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(outName);
    r.err = slurp(errName);
    ::unlink(outName);
    ::unlink(errName);
    return r;
}

} // namespace velmora::test
