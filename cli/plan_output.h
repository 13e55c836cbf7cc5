#pragma once

#include "engine/plan.h"

#include <string>
#include <string_view>

namespace velmora {

// A message as one field of a tab-separated line: backslash, tab and line break escaped.
std::string escapeField(std::string_view text);

// Prints the plan of a run on stdout, one line per step, and returns the exit status the run
// would end with. With `summary`, the lines of single outputs are left out.
int printPlan(const PlanRequest& request, bool summary);

} // namespace velmora
