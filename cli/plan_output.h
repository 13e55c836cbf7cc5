#pragma once

#include "engine/run/plan.h"

namespace velmora {

// Prints the plan of a run on stdout, one line per step, and returns the exit status the run
// would end with. With `summary`, the lines of single outputs are left out.
int printPlan(const PlanRequest& request, bool summary);

} // namespace velmora
