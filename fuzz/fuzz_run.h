#pragma once

// One fuzz input, run through the whole engine as velmora-batch would run it: the option values
// come from the first bytes, the input file from the rest. Files live in a scratch folder on a
// memory file system where there is one, emptied after every run.

#include "engine/ops/operations.h"
#include "engine/run/batch_run.h"
#include "platform/posix_files.h"

#include <cstddef>
#include <cstdint>

namespace velmora::fuzz {

enum class Target { Gray, Reduce, Tiles, Histogram, Template };

// Runs the input, unless asksTooMuch().
void runOne(Target target, const std::uint8_t* data, std::size_t size);
// Whether the input's run would read more pixels or write more files or bytes than a smoke run
// has time for under a sanitizer, reckoned from its header; an input the check refuses never does.
bool asksTooMuch(Target target, const std::uint8_t* data, std::size_t size);

} // namespace velmora::fuzz
