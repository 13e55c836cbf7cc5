#include "cli/rerun.h"

#include "cli/manifest.h"
#include "platform/sha256.h"

#include <iostream>
#include <map>

namespace velmora {

std::optional<std::string> prepareRerun(const CliOptions& given, FilePort& files, Rerun& rerun)
{
    const ManifestRead read = readManifest(*given.rerun);
    if (read.fault)
        return read.faultText(*given.rerun);
    const RerunPlan plan = rerunPlan(files, read.rows);
    CliOptions& again = rerun.options;
    if (std::optional<std::string> error = fromOptions(plan.options, again))
        return *given.rerun + ": its options cannot be run again: " + *error;
    Sha256 sha;
    // An input given many times is hashed once: a manifest of a million rows over five inputs
    // costs five digests, not a million.
    std::map<std::string, FileResult<std::pair<std::uint64_t, std::string>>> digests;
    for (const RerunPlan::Input& input : plan.inputs) {
        // One that cannot be read now is run all the same: the run says why it fails.
        if (!input.sha.empty() && !digests.contains(input.path))
            digests[input.path] = fileDigest(files, sha, input.path);
        if (!input.sha.empty() && digests[input.path] && digests[input.path]->second != input.sha) {
            const std::string why = input.path
                + " has changed since the manifest was written (its SHA-256 "
                  "differs): not run again";
            std::cerr << "velmora-batch: " << why << "\n";
            rerun.changed.push_back({ input.path, input.sha, why, input.number });
            continue;
        }
        again.files.push_back(input.path);
        rerun.numbers.push_back(input.number);
    }
    again.keepGoing |= given.keepGoing;
    again.quiet = given.quiet;
    again.run.endReport = !given.quiet;
    again.sync = given.sync;
    again.manifest = given.manifest;
    again.rerun = given.rerun;
    again.progress = given.progress;
    again.plan = given.plan;
    again.summary = given.summary;
    return std::nullopt;
}

} // namespace velmora
