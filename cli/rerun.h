#pragma once

#include "cli/manifest.h"
#include "cli/options.h"
#include "platform/ports.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// An input --rerun leaves out: it changed since the manifest was written.
struct ChangedInput
{
    std::string path, sha, why;
    std::uint64_t number = 0;
};

// A rerun as its manifest calls for it: the manifest's options and the inputs to run again,
// each with the number its outputs had.
struct Rerun
{
    CliOptions options;
    std::vector<std::uint64_t> numbers; // one for each of options.files
    std::vector<ChangedInput> changed;  // left out, each said on stderr
    // The manifest's rows the rerun does not redo, for the rerun's own manifest to carry on.
    std::vector<ManifestRow> carried;
    // A summed run (the histogram) to be run again whole, but an input changed since: no sum of
    // the inputs as they were can be made, and nothing is run.
    bool sumRefused = false;
};

// Reads the manifest `given.rerun` names into the rerun it calls for, with the options of
// `given` that a rerun may add (--keep-going, --quiet, --sync, --manifest). Inputs whose SHA-256
// is no longer the recorded one are left out. A histogram's report, graph and table sum every
// input: when anything of such a run is to be made again, every input is run again. The reason in words when the
// manifest cannot be read or holds options no manifest records.
std::optional<std::string> prepareRerun(const CliOptions& given, FilePort& files, Rerun& rerun);

} // namespace velmora
