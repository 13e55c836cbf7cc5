#include "cli/signals.h"

namespace velmora {

StopRequest g_stop;
volatile std::sig_atomic_t g_signal = 0;

namespace {
    extern "C" void onStopSignal(int signal)
    {
        if (g_signal == 0)
            g_signal = signal;
        g_stop.request();
    }
} // namespace

void stopOnSignals()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Restarted: a read or write in progress completes, and the run stops right after it.
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGINT, SIGTERM, SIGHUP })
        ::sigaction(signal, &action, nullptr);
}

void failWritesInsteadOfDying()
{
    // A reader of stderr that quits (`2>&1 | head`) must not kill the run half way, its
    // manifest unwritten and its temporary file left: a write to the closed pipe fails with
    // EPIPE instead, and the run goes on and ends as it would, saying nothing more.
    std::signal(SIGPIPE, SIG_IGN);
    // Under a file-size limit (ulimit -f) a write past it fails with EFBIG, a failed output like
    // a full disk, where SIGXFSZ would kill the run without its summary or manifest.
    std::signal(SIGXFSZ, SIG_IGN);
}

std::string signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    }
    return "signal " + std::to_string(signal);
}

} // namespace velmora
