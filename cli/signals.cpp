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
