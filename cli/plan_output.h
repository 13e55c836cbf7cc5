#pragma once

#include "engine/run/plan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// A message as one field of a tab-separated line: backslash, tab and line break escaped.
std::string escapeField(std::string_view text);
// The fields of a tab-separated line, their escapes kept.
std::vector<std::string_view> splitFields(std::string_view line);
// A field as escapeField wrote it, unescaped; nothing when it holds an escape escapeField never
// writes or ends in a lone backslash.
std::optional<std::string> unescapeField(std::string_view text);

// Prints the plan of a run on stdout, one line per step, and returns the exit status the run
// would end with. With `summary`, the lines of single outputs are left out.
int printPlan(const PlanRequest& request, bool summary);

} // namespace velmora
