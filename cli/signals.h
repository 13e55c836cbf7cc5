#pragma once

#include "engine/working_state.h"

#include <csignal>
#include <string>

namespace velmora {

// Set by the first of SIGINT, SIGTERM and SIGHUP; the run hears it through the stop request.
extern StopRequest g_stop;
extern volatile std::sig_atomic_t g_signal;

// Makes SIGINT, SIGTERM and SIGHUP ask the run to stop between two pieces of its work.
void stopOnSignals();
// Makes a write to a closed pipe or past the file-size limit fail with its error instead of
// killing the run.
void failWritesInsteadOfDying();
// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string signalName(int signal);

} // namespace velmora
