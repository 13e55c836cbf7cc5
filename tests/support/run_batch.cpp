/*
 * Runs the program under test as a child process and gathers its exit status and output.
 * startBatch creates two capture files and forks; the child redirects its output, applies the
 * ChildSetup and executes the program. waitBatch reaps the child, reads the capture files and
 * deletes them, so it is to be called once for each started child.
 */
#include "tests/support/run_batch.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <sys/resource.h>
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

    constexpr uid_t kNobody = 65534;

    std::vector<std::string> childEnvironment(const std::vector<std::string>& set)
    {
        // getenv takes a name's first entry: the test's come first.
        std::vector<std::string> out = set;
        out.emplace_back("LANG=C.UTF-8");
        // LC_ALL and LC_MESSAGES take precedence over LANG, so an inherited value would defeat the
        // one just added.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view entry = *e;
            const std::string_view name = entry.substr(0, entry.find('='));
            if (name != "LANG" && name != "LC_ALL" && name != "LC_MESSAGES" && name != "LANGUAGE")
                out.emplace_back(entry);
        }
        return out;
    }
} // namespace

std::string batchProgram() { return VELMORA_BATCH; }

std::string batchCopyIn(const std::string& folder)
{
    const std::filesystem::path copy = std::filesystem::path(folder) / "velmora-batch";
    std::filesystem::copy_file(VELMORA_BATCH, copy, std::filesystem::copy_options::overwrite_existing);
    return copy.string();
}

RunningBatch startBatch(const std::string& cwd, const std::vector<std::string>& args, const ChildSetup& setup)
{
    // Captured through files: a pipe could fill while we wait for the child.
    char outName[] = "/tmp/velmora-out-XXXXXX";
    char errName[] = "/tmp/velmora-err-XXXXXX";
    const int outFd = ::mkstemp(outName);
    const int errFd = ::mkstemp(errName);
    std::vector<std::string> environment = childEnvironment(setup.environment);
    // These pointers lead into the strings of environment, which must stay unchanged until execve
    // has used them.
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(setup.stdoutFd >= 0 ? setup.stdoutFd : outFd, 1);
        ::dup2(setup.stderrFd >= 0 ? setup.stderrFd : errFd, 2);
        if (setup.fileSizeLimit >= 0) {
            // Kept across exec: a write past the limit fails instead.
            std::signal(SIGXFSZ, setup.fileSizeSignal ? SIG_DFL : SIG_IGN);
            // The limit holds for each regular file the child writes, the capture files included.
            const rlimit limit{ rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit) };
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                ::_exit(126);
        }
        // The group is changed first: after setuid has given up root, setgid would be refused.
        // From here on the child has only the unprivileged user's rights, so it must be able to
        // enter cwd and execute the program.
        if (setup.asNobody && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        if (::chdir(cwd.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv;
        // The working directory has already changed, so a relative setup.program is looked up from
        // cwd; execve does not search PATH.
        std::string program = setup.program.empty() ? std::string(VELMORA_BATCH) : setup.program;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& a : copies)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(outFd);
    ::close(errFd);
    return { child, outName, errName };
}

BatchResult waitBatch(const RunningBatch& running)
{
    int status = 0;
    ::waitpid(running.pid, &status, 0);
    BatchResult r;
    // A child ended by a signal gives -1, as when SIGXFSZ keeps its default action and a write
    // passes the limit. Exit statuses 126 and 127 can also come from startBatch's child, when its
    // setup or execve fails.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(running.outName);
    r.err = slurp(running.errName);
    ::unlink(running.outName.c_str());
    ::unlink(running.errName.c_str());
    return r;
}

} // namespace velmora::test
