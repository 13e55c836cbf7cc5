#include "cli/rerun.h"

#include "cli/manifest.h"
#include "engine/ops/operation.h"
#include "engine/output/names.h"
#include "platform/escapes.h"
#include "platform/posix_files.h"
#include "platform/sha256.h"

#include <charconv>
#include <iostream>
#include <map>
#include <set>

namespace velmora {

namespace {

    // Whether the manifest shows its run wrote into the folder `dir` (absolute): an output of the
    // run's own naming there is still as the manifest records it. Rows alone prove nothing, as
    // anyone can write them; the bytes of an output that is there cannot be made up.
    bool wroteInto(FilePort& files, const std::vector<ManifestRow>& rows, const RunRequest& request,
                   const std::string& dir, Sha256& sha)
    {
        for (const ManifestRow& r : rows) {
            if (r.status != "written" || r.output.empty() || folderOf(r.output) != dir)
                continue;
            const std::string_view name = std::string_view(r.output).substr(dir.size() + (dir == "/" ? 0 : 1));
            if (!outputNumberOf(request, name) && name != kReportName)
                continue;
            const auto digest = fileDigest(files, sha, r.output);
            if (digest && std::to_string(digest->first) == r.outputSize && digest->second == r.outputSha)
                return true;
        }
        return false;
    }

    // Whether the manifest records `path` written and it still holds those bytes.
    bool stillWritten(FilePort& files, const std::vector<ManifestRow>& rows, const std::string& path, Sha256& sha)
    {
        for (const ManifestRow& r : rows)
            if (r.status == "written" && r.output == path) {
                const auto digest = fileDigest(files, sha, path);
                return digest && std::to_string(digest->first) == r.outputSize && digest->second == r.outputSha;
            }
        return false;
    }

    // A manifest received from elsewhere could name any folder or file: the rerun writes only
    // where the manifest's own run wrote, or where the user says again it may.
    std::optional<std::string> checkWhereItWrites(const CliOptions& given, const CliOptions& again, FilePort& files,
                                                  const std::vector<ManifestRow>& rows)
    {
        const std::string dir = absolutePath("/", again.run.outputDir);
        const std::string manifest = escapeField(*given.rerun);
        if (given.outputDirGiven) {
            if (absolutePath(currentFolder(), given.run.outputDir) != dir)
                return manifest + ": its run wrote into " + escapeField(dir) + ", not "
                    + escapeField(given.run.outputDir) + ": a rerun writes where the run wrote";
            return std::nullopt; // confirmed, and with it the files the manifest names
        }
        Sha256 sha;
        const bool folder = wroteInto(files, rows, again.run, dir, sha);
        const auto confirm = [&](const std::string& what) {
            return manifest + ": " + what + " holds no output of its run as recorded; give --output-dir "
                + escapeField(dir) + " again to write there";
        };
        for (const auto& [name, path] :
             { std::pair{ "--table", again.table }, { "--graph", again.graph }, { "--stats", again.stats } }) {
            if (!path || *path == "-")
                continue;
            const std::string full = absolutePath("/", *path);
            if (!(folder && folderOf(full) == dir) && !stillWritten(files, rows, full, sha))
                return confirm(escapeField(full) + " (" + name + ")");
        }
        // A histogram without its report writes nothing there.
        if (!folder && (!operationOf(again.run.mode).sumsInputs || again.run.log))
            return confirm("the output folder " + escapeField(dir));
        return std::nullopt;
    }

} // namespace

std::optional<std::string> prepareRerun(const CliOptions& given, FilePort& files, Rerun& rerun)
{
    ManifestRead read = readManifest(*given.rerun);
    if (read.fault)
        return read.faultText(*given.rerun);
    const RerunPlan plan = rerunPlan(files, read.rows);
    CliOptions& again = rerun.options;
    if (std::optional<std::string> error = fromOptions(plan.options, again))
        return *given.rerun + ": its options cannot be run again: " + *error;
    if (std::optional<std::string> refused = checkWhereItWrites(given, again, files, read.rows))
        return refused;
    // What the whole run makes: its report, graph, table and statistics, written from the sum
    // of every input. A run stopped before them, or one whose input failed, recorded none.
    const bool summed = operationOf(again.run.mode).sumsInputs;
    std::vector<std::string> runOutputs;
    if (summed && again.run.log)
        runOutputs.push_back(absolutePath("/", reportPath(again.run)));
    for (const std::optional<std::string>& path : { again.graph, again.table, again.stats })
        if (path && *path != "-")
            runOutputs.push_back(absolutePath("/", *path));
    bool all = plan.runOutputAgain;
    for (const std::string& path : runOutputs)
        all |= !plan.runOutputsWritten.contains(path);
    for (const RerunPlan::Input& input : plan.inputs)
        all |= summed && input.again;
    Sha256 sha;
    // An input given many times is hashed once: a manifest of a million rows over five inputs
    // costs five digests, not a million.
    std::map<std::string_view, FileResult<std::pair<std::uint64_t, std::string>>> digests;
    std::set<std::uint64_t> taken; // the numbers this rerun runs or refuses: their rows are new
    for (const RerunPlan::Input& input : plan.inputs) {
        if (!all && !input.again)
            continue;
        taken.insert(input.number);
        // One that cannot be read now is run all the same: the run says why it fails.
        if (!input.sha.empty() && !digests.contains(input.path))
            digests[input.path] = fileDigest(files, sha, std::string(input.path));
        if (!input.sha.empty() && digests[input.path] && digests[input.path]->second != input.sha) {
            const std::string why = std::string(input.path)
                + " has changed since the manifest was written (its SHA-256 "
                  "differs): not run again";
            std::cerr << "velmora-batch: " << why << "\n";
            rerun.changed.push_back({ std::string(input.path), std::string(input.sha), why, input.number });
            continue;
        }
        again.files.emplace_back(input.path);
        rerun.numbers.push_back(input.number);
    }
    // A sum without a changed input, or with what it holds now, would be no sum the manifest's
    // run could have written.
    rerun.sumRefused = summed && !rerun.changed.empty();
    // Kept only for a manifest of the rerun, in place: a record of a million rows is held once.
    if (given.manifest) {
        std::erase_if(read.rows, [&](const ManifestRow& row) {
            std::uint64_t number = 0; // readManifest saw it is one
            if (!row.number.empty())
                std::from_chars(row.number.data(), row.number.data() + row.number.size(), number);
            return row.status == kOptionsStatus || (!row.number.empty() && taken.contains(number));
        });
        rerun.carried = std::move(read.rows);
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
