#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace velmora::test {

struct BatchResult
{
    int status = -1; // exit status, or -1 when the program did not exit normally
    std::string out, err;
};

// How the child is set up before velmora-batch starts in it.
struct ChildSetup
{
    long fileSizeLimit = -1;     // RLIMIT_FSIZE in bytes, with SIGXFSZ ignored: a full disk
    bool fileSizeSignal = false; // with fileSizeLimit: SIGXFSZ left as the shell leaves it (ulimit -f)
    int stdoutFd = -1;           // stdout goes here (/dev/full, say) instead of being captured
    bool asNobody = false;       // drop to the unprivileged user when started as root
    int stderrFd = -1;           // stderr goes here (a pipe's end, say) instead of being captured
    // The child runs under LANG=C.UTF-8, with LC_ALL, LC_MESSAGES and LANGUAGE unset, whatever
    // the tests run under: its texts are the Japanese the tests expect. "NAME=value" entries are
    // set over that.
    std::vector<std::string> environment = {};
    // The program to start, when not the one under test (a copy of it elsewhere, say).
    std::string program = {};
};

struct RunningBatch
{
    pid_t pid = -1;
    std::string outName, errName;
};

// The velmora-batch program under test, for commands that start it themselves.
std::string batchProgram();

// A copy of the program under test in `folder`, where no template lies beside it as one lies
// beside the built program: for runs that must find none. Returns the copy's path.
std::string batchCopyIn(const std::string& folder);

// Starts velmora-batch in `cwd` with the given arguments; waitBatch() collects what it printed.
RunningBatch startBatch(const std::string& cwd, const std::vector<std::string>& args, const ChildSetup& setup = {});
BatchResult waitBatch(const RunningBatch& running);

inline BatchResult runBatch(const std::string& cwd, const std::vector<std::string>& args, const ChildSetup& setup = {})
{
    return waitBatch(startBatch(cwd, args, setup));
}

} // namespace velmora::test
