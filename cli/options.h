#pragma once

// velmora-batch's options, in one table (options.cpp): the parser, --help (and through it the
// man page) and the options a manifest records all come from it. A new option is one row there.

#include "engine/output/graph_canvas.h"
#include "engine/run_request.h"
#include "platform/language.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

// What a command line asks for.
struct CliOptions
{
    RunRequest run;
    std::vector<std::string> files;
    // --shard I/N: the I-th of N contiguous slices of `files` (1 <= I <= N), as given.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> shard;
    // With --shard, once taken: every FILE given and the first number, which all shards share.
    std::vector<std::string> batch;
    std::uint64_t batchFirstIndex = 0;
    std::optional<std::string> graph;
    std::optional<GraphScale> graphScale;
    std::optional<std::string> table;
    std::optional<std::string> stats;
    bool scalingGiven = false; // without it, the graph is drawn to fit
    bool sumTables = false;
    bool quiet = false;
    bool keepGoing = false;
    bool sync = false;
    bool plan = false, summary = false;
    std::optional<std::string> manifest, verify, rerun;
    bool settingsGiven = false;  // one of the run's settings, which --rerun and --verify take from elsewhere
    bool outputDirGiven = false; // with --rerun: the manifest's output folder, confirmed
    bool progress = false;
    bool help = false, version = false;
    std::optional<std::string> savePreset;   // write the settings there and run nothing
    std::vector<std::string> presetWarnings; // keys of a --preset this version does not know
    std::optional<Language> language;        // --language; else the environment's

    CliOptions() { run.outputDir.clear(); }
};

// Reads `args` (the program's name left out) into `options`: the usage error in words, or
// nothing. --help and --version end the reading there. The cross-checks between options come
// after, in checkOptions().
std::optional<std::string> parseOptions(std::span<const std::string> args, CliOptions& options);
// The rules between options that hold once every option is read, checkSettings() among them.
std::optional<std::string> checkOptions(const CliOptions& options);
// With --shard I/N: keeps the I-th of N contiguous slices of the files, numbered as in one run
// over the whole list. The slices differ in length by one at most, the longer ones last; with
// more shards than files some are empty.
void takeShard(CliOptions& options);
// The rules the run's settings keep, from the command line or a manifest alike: a base name
// holding no folder, tile sizes and levels that can make a tile.
std::optional<std::string> checkSettings(const CliOptions& options);
// Whether two outputs of the run would have one name: the manifest, the table, the graph, the
// report and the inputs' outputs (numbered `numbers`, or from firstIndex on) among each other;
// with --shard, the inputs of every shard (a shard cannot see what another writes). The clash in
// words, or nothing. Paths are compared as absolute from `startDir`, through links.
std::optional<std::string> checkOutputNames(const CliOptions& options, const std::vector<std::uint64_t>& numbers,
                                            const std::string& startDir);

// The options a manifest records of a run, with folders and files made absolute from
// `startDir`, so that a rerun from any folder writes the same files.
std::vector<std::string> toOptions(const CliOptions& options, const std::string& startDir);
// Reads a manifest's options back into `options`: only the options toOptions() writes are
// taken; any other is refused, with the error in words.
std::optional<std::string> fromOptions(std::span<const std::string> recorded, CliOptions& options);

// Whether `name` is an option a manifest records: nothing when it is not, else whether it takes
// a value.
std::optional<bool> recordedOptionTakesValue(std::string_view name);

// The --help text.
std::string usageText();

} // namespace velmora
