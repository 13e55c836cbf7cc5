/*
 * Reports success for every call, using no argument and writing nothing.
 */
#include "engine/operations.h"

namespace velmora {

bool WritePlaneMinimized(const WorkingState&, RunContext&, const std::string&) { return true; }

} // namespace velmora
