/*
 * Answers true for any crop request, reading nothing and writing nothing.
 */
#include "engine/operations.h"

namespace velmora {

bool WriteCropTiles(const WorkingState&, RunContext&, const std::string&) { return true; }

} // namespace velmora
