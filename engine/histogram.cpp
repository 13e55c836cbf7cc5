#include "engine/operations.h"

namespace velmora {

bool TallyHistogram(WorkingState&) { return true; }
bool ShowHistogram(const WorkingState&, RunContext&, GraphCanvas*) { return true; }

} // namespace velmora
