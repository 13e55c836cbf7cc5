/*
 * Turns velmora-batch's command line into a CliOptions, checks it, and converts it to and from the
 * option list kept in a manifest. read() walks the arguments: a name is looked up among the run's
 * settings first, then in kOptions, whose rows hold the help text and the functions that store and
 * record a value. parseOptions uses it for a command line, fromOptions for recorded options under
 * a narrower filter. takeShard cuts the file list and keeps the whole one in batch, which
 * checkOutputNames then reads. Refusals come back as a text; an empty optional means success.
 */
#include "cli/options.h"

#include "cli/manifest.h"
#include "engine/ops/operation.h"
#include "engine/output/names.h"
#include "engine/run/preset.h"
#include "engine/run/settings.h"
#include "engine/working_state.h"
#include "platform/control_characters.h"
#include "platform/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <tuple>

namespace velmora {

namespace {

    // In the order of GraphScale.
    constexpr std::string_view kGraphScales[] = { "divisor", "fit", "log" };
    // Far past any batch, and far enough from 2^64 that adding a run's count cannot wrap.
    constexpr std::uint64_t kMaxFirstIndex = std::uint64_t(1) << 62;

    // Bits that a row of kOptions combines. A row with 0 is accepted on a command line but refused
    // when a manifest's options are read back, and giving it does not count as giving a setting.
    enum Role : unsigned {
        kSetting = 1,  // one of the run's settings: --rerun and --verify take them from elsewhere
        kRecorded = 2, // written in a manifest's options row, read back by --rerun
        kConfirms = 4, // given with --rerun, it confirms the manifest's setting (rerun.h)
    };

    // What read() hands to a row's set function. The value views either the argument list or a
    // string that lives for one turn of read()'s loop, so a setter must copy what it keeps.
    struct Reading
    {
        std::string_view option, value;
        std::string error; // set by a row that refuses the value
    };

    using Set = void (*)(CliOptions&, Reading&);
    using Get = void (*)(const CliOptions&, const std::string& startDir, std::vector<std::string>& out);

    // One row drives parsing, recording and the help text together, so an option added here needs
    // no further code in read(), toOptions() or usageText().
    struct Option
    {
        std::string_view name;
        // Emptiness also decides the parsing: read() refuses "--name=value" for such a row and
        // does not take the next argument as its value.
        std::string_view value; // what it takes, as --help shows it; empty for a flag
        std::string_view help;  // lines after the first are indented under it
        unsigned roles;
        Set set;
        // toOptions() calls this without a null check, so a row with kRecorded must have one.
        Get get; // for recorded options
    };

    // The unknown keys a warning names; the rest are counted: a preset of thousands of them
    // would otherwise give a warning of thousands of names.
    constexpr std::size_t kNamedUnknownKeys = 5;

    // --preset FILE: the preset's settings over those read so far; a later option overrides them.
    void takePreset(CliOptions& o, Reading& r)
    {
        const std::string path(r.value);
        LineReader file(path);
        // The reader starts from the settings read so far, so keys the preset does not hold keep
        // their present values.
        PresetReader reader(o.run);
        std::string line;
        // Stops at the end of the file, at a read fault or at the first line the reader turns
        // down.
        while (file.next(line) && reader.line(line)) { }
        if (!file.fault().empty()) {
            if (file.faultLine() != 0)
                reader.refuse(file.faultLine(), file.fault());
            else
                r.error = "cannot read the preset " + path + ": " + file.fault();
        }
        const PresetRead read = reader.finish();
        if (!r.error.empty())
            return;
        if (!read.ok()) {
            r.error = "the preset " + path + ":" + std::to_string(read.errorLine) + ": " + read.error;
            return;
        }
        // Reached only by a preset without errors: a refused one leaves the run's settings as they
        // were.
        o.run = read.run;
        if (!read.unknownKeys.empty()) {
            std::string keys;
            // With seven unknown keys a to g, this names five and counts the rest: "a, b, c, d, e
            // and 2 more". They give a warning, not an error, so the run goes on.
            const std::size_t named = std::min(read.unknownKeys.size(), kNamedUnknownKeys);
            for (std::size_t i = 0; i < named; ++i)
                keys.append(i == 0 ? "" : ", ").append(read.unknownKeys[i]);
            if (read.unknownKeys.size() > named)
                keys.append(" and ").append(std::to_string(read.unknownKeys.size() - named)).append(" more");
            o.presetWarnings.push_back("the preset " + path
                                       + " holds keys this version does not know, left out: " + keys);
        }
    }

    // Name and value go out as two entries, not as "name=value". read() takes the entry after the
    // name as it stands, so a value that holds '=' or begins with "--" comes back unchanged.
    void put(std::vector<std::string>& out, std::string_view name, std::string value)
    {
        out.emplace_back(name);
        out.push_back(std::move(value));
    }

    // clang-format off
    const Option kOptions[] = {
        { "--preset", "FILE",
          "take the run's settings from the preset FILE (see PRESETS below);\n"
          "options after it override them", kSetting,
          takePreset, nullptr },
        { "--save-preset", "FILE",
          "write the run's settings, as the other options give them, to the\n"
          "preset FILE, and run nothing", 0,
          [](CliOptions& o, Reading& r) { o.savePreset = r.value; }, nullptr },
        { "--first-index", "N", "number the outputs from N (default 0): one shard of a larger batch", kSetting,
          [](CliOptions& o, Reading& r) {
              std::uint64_t n = 0;
              const auto [end, ec] = std::from_chars(r.value.data(), r.value.data() + r.value.size(), n);
              // from_chars takes neither a sign nor leading blanks for an unsigned number, so "-1"
              // and " 1" fail with an error code. "12x" parses as 12 but ends before the last
              // character, which the comparison of end catches.
              if (r.value.empty() || ec != std::errc() || end != r.value.data() + r.value.size() || n > kMaxFirstIndex)
                  r.error = "option '" + std::string(r.option) + "' needs a whole number from 0, not '" + std::string(r.value) + "'";
              o.run.firstIndex = n;
          },
          nullptr },
        { "--shard", "I/N",
          "run the I-th of N equal, contiguous slices of the FILE list, its outputs\n"
          "numbered as in one run over the whole list: every task of a job array\n"
          "or of GNU parallel is given the same list", kSetting,
          [](CliOptions& o, Reading& r) {
              std::uint64_t i = 0, n = 0;
              const char* const first = r.value.data();
              const char* const last = first + r.value.size();
              const auto [slash, ec1] = std::from_chars(first, last, i);
              // The error code of the second number is not looked at, because the other tests
              // cover it. "1/" would parse nothing and still end at last, so slash + 1 != last
              // refuses it. An N too large for 64 bits leaves n at 0, and then i <= n fails, since
              // i is at least 1. takeShard divides by n and relies on this check.
              const bool ok = ec1 == std::errc() && slash != last && *slash == '/'
                  && std::from_chars(slash + 1, last, n).ptr == last && slash + 1 != last && i >= 1 && i <= n;
              if (!ok)
                  r.error = "option '--shard' needs I/N, whole numbers with 1 <= I <= N, not '" + std::string(r.value) + "'";
              o.shard = std::pair{ i, n };
          },
          nullptr },
        { "--graph", "FILE", "save the histogram graph as a PNG picture", kSetting | kRecorded,
          [](CliOptions& o, Reading& r) { o.graph = r.value; },
          [](const CliOptions& o, const std::string& start, std::vector<std::string>& out) {
              // Recorded as an absolute path, so that a rerun started in another folder names the
              // same file.
              if (o.graph)
                  put(out, "--graph", absolutePath(start, *o.graph));
          } },
        { "--graph-scale", "divisor|fit|log",
          "bar heights on that graph: count / scaling, cut at the top; the\n"
          "tallest bar filling the graph; log(1 + count). Default: divisor with\n"
          "--scaling, else fit", kRecorded,
          [](CliOptions& o, Reading& r) {
              // The position in the table is the value of the enum: "fit" is found at 1 and
              // becomes GraphScale 1. The function below indexes the same table to get the name
              // back, so both the order and the count must match.
              const auto known = std::find(std::begin(kGraphScales), std::end(kGraphScales), r.value);
              if (known == std::end(kGraphScales))
                  r.error = "unknown graph scale '" + std::string(r.value) + "' (divisor, fit or log)";
              else
                  o.graphScale = static_cast<GraphScale>(known - std::begin(kGraphScales));
          },
          [](const CliOptions& o, const std::string&, std::vector<std::string>& out) {
              if (o.graphScale)
                  put(out, "--graph-scale", std::string(kGraphScales[static_cast<std::size_t>(*o.graphScale)]));
          } },
        { "--table", "FILE", "save the histogram's counts per input as a tab-separated table", kSetting | kRecorded,
          [](CliOptions& o, Reading& r) { o.table = r.value; },
          [](const CliOptions& o, const std::string& start, std::vector<std::string>& out) {
              if (o.table)
                  put(out, "--table", absolutePath(start, *o.table));
          } },
        { "--stats", "FILE",
          "save the histogram's statistics per input and for the sum as a\n"
          "tab-separated table ('-': standard output); see STATISTICS below", kSetting | kRecorded,
          [](CliOptions& o, Reading& r) { o.stats = r.value; },
          [](const CliOptions& o, const std::string& start, std::vector<std::string>& out) {
              // "-" stands for standard output and is recorded as it is; made absolute, it would
              // become a file named "-" in the start folder.
              if (o.stats)
                  put(out, "--stats", *o.stats == "-" ? *o.stats : absolutePath(start, *o.stats));
          } },
        { "--sum-tables", "",
          "the FILEs are tables from --table: add them up into one histogram,\n"
          "as one run over all their inputs would give (with --table, --graph,\n"
          "--stats: those of the whole batch)", 0,
          [](CliOptions& o, Reading&) { o.sumTables = true; }, nullptr },
        { "--sync", "", "flush every output to the disk before it takes its name", 0,
          [](CliOptions& o, Reading&) { o.sync = true; }, nullptr },
        { "--progress", "", "show progress also when stderr is not a terminal (a line a second)", 0,
          [](CliOptions& o, Reading&) { o.progress = true; }, nullptr },
        { "--plan", "",
          "print what the run would do, one line per input and output, and write\n"
          "nothing; the exit status is the run's", 0,
          [](CliOptions& o, Reading&) { o.plan = true; }, nullptr },
        { "--summary", "", "with --plan: only the lines of inputs and the totals", 0,
          [](CliOptions& o, Reading&) { o.summary = true; }, nullptr },
        { "--manifest", "FILE",
          "write a tab-separated record of every input and output of the run,\n"
          "with sizes and SHA-256, to FILE", 0,
          [](CliOptions& o, Reading& r) { o.manifest = r.value; }, nullptr },
        { "--verify", "FILE",
          "check every output the manifest FILE records against the disk: one\n"
          "line per missing or changed file; exit 0 when all match, 1 when not", 0,
          [](CliOptions& o, Reading& r) { o.verify = r.value; }, nullptr },
        { "--rerun", "FILE",
          "run again, with the options of the manifest FILE, only the inputs whose\n"
          "outputs failed or are missing, giving the outputs the same names", 0,
          [](CliOptions& o, Reading& r) { o.rerun = r.value; }, nullptr },
        { "--language", "ja|en",
          "the language of the messages: ja (Japanese) or en (English), whatever\n"
          "the locale and LANGUAGE say (see LANGUAGE below)", 0,
          [](CliOptions& o, Reading& r) {
              o.language = languageNamed(r.value);
              // The lookup's empty result is the refusal, so the field is assigned first and
              // tested after.
              if (!o.language)
                  r.error = "unknown language '" + std::string(r.value) + "' (ja or en)";
          }, nullptr },
        { "--help", "", "show this help", 0, [](CliOptions& o, Reading&) { o.help = true; }, nullptr },
        { "--version", "", "show the version", 0, [](CliOptions& o, Reading&) { o.version = true; }, nullptr },
    };
    // clang-format on

    constexpr const char* kUsageHead = "Usage: velmora-batch [OPTIONS] FILE...\n"
                                       "Runs one of Velmora's operations over the FILEs, in the order given.\n\n";
    // The line break right after the opening parenthesis is part of the text: it makes the blank
    // line between the last option and this part.
    constexpr const char* kUsageTail = R"(
The grayscale template BmpHeadBase.dat is read from the first of these that holds one:
the current folder, the installed place (../share/velmora from this program's folder),
and this program's own folder (the build's copy, for a program run from the build tree).
Every message is one line `CAPTION: TEXT`, with the file and the reason on an indented line
under it. Every output is written under a hidden temporary name and renamed when whole.
SIGINT, SIGTERM and SIGHUP stop the run at once: the output in hand is dropped.
With --manifest, the FILEs and outputs are recorded by their absolute paths.

STATISTICS: --stats writes a header row, file pixels min max mean std median mode p1 p5
p25 p75 p95 p99, then one row per input in run order (its path as given), then a row TOTAL
for the sum, fields separated by tabs. pixels: the pixels counted; min, max: the lowest and
highest value present; mean, std: the mean and the population standard deviation, in double
precision from the exact 64-bit counts, with 3 decimals; the p-th percentile: the smallest
value v whose cumulative count reaches p % of all pixels (the median is the 50th); mode: the
most frequent value, the lowest among ties. A histogram with no pixel has none of them: its
fields are empty.

PRESETS: a preset is a text file of the run's settings, which the window's "Save settings"
writes too: a line [velmora], then key=value lines whose keys are the options above without
"--" (mode, output-dir, basename, factor, scaling, crop-x, crop-y, zoom-max, zoom-min, index,
viewer, existing, log, end-report, keep-going; flags as true or false); '#' and ';' start comments.
A key this version does not know is left out with a warning; a malformed line is refused with
its number. --preset sets what it holds where it stands: options after it override it.

LANGUAGE: the messages are in Japanese, as Velmora's texts are written, under a Japanese
locale and under C or POSIX (or none set), and in English under every other locale; the
locale is the first set of LC_ALL, LC_MESSAGES and LANG. Unless that locale is C or POSIX,
the variable LANGUAGE (a list such as en:ja, its first ja or en entry) chooses over it;
--language chooses over both. This help is in English whatever the language.

Exit status: 0 all done; 1 the run ended at an input (with --keep-going: an input failed);
2 an output failed; 64 usage error; 128 + the signal number when a signal stopped the run
(130 for Ctrl-C).
)";

    // Matches whole names only, so an abbreviated option is unknown. The pointer is into the
    // static table and stays valid.
    const Option* find(std::string_view name)
    {
        for (const Option& o : kOptions)
            if (o.name == name)
                return &o;
        return nullptr;
    }

    const char* flagText(bool on) { return on ? "true" : "false"; }

    // What velmora-batch makes of a setting given on its command line, besides the setting.
    void given(const Setting& setting, CliOptions& o)
    {
        // A setting that merely confirms a manifest's does not count here, which lets it stand
        // beside --rerun.
        o.settingsGiven |= setting.counts && !setting.confirms;
        if (setting.key == "output-dir")
            o.outputDirGiven = true;
        else if (setting.key == "scaling")
            o.scalingGiven = true;
        else if (setting.key == "end-report")
            o.quiet = true;
        else if (setting.key == "keep-going")
            o.keepGoing = true;
    }

    // Reads args with the options `allowed` lets through; files are taken when `files`.
    std::optional<std::string> read(std::span<const std::string> args, CliOptions& out, unsigned allowed, bool files)
    {
        bool filesOnly = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::string arg = args[i];
            // A lone "-" and an empty argument count as files, and so does everything after "--".
            // An argument with one dash and more, such as "-x", is refused as an unknown option
            // unless "--" came before it.
            if (filesOnly || arg.size() < 2 || arg.compare(0, 2, "--") != 0 || arg == "-") {
                if (arg.size() > 1 && arg[0] == '-' && !filesOnly)
                    return "unknown option '" + arg + "'";
                if (!files)
                    return "'" + arg + "' is no option";
                out.files.push_back(arg);
                continue;
            }
            if (arg == "--") {
                filesOnly = true;
                continue;
            }
            std::optional<std::string> inlineValue;
            // Splits at the first '=', so "--basename=a=b" gives the value "a=b". "--basename="
            // gives an empty value, which is not the same as no value.
            if (const auto eq = arg.find('='); eq != std::string::npos) {
                inlineValue = arg.substr(eq + 1);
                arg.resize(eq);
            }
            // Settings are looked up before kOptions, so a row there under a setting's name would
            // not be reached.
            if (const Setting* setting = settingByOption(arg)) {
                if (allowed == kRecorded && setting->recorded == Written::Never)
                    return "unknown option '" + arg + "'";
                // What a flag stands for when given, which may be "false" for a setting that its
                // option turns off. For the other types it is replaced below.
                std::string value = flagText(setting->optionSets);
                if (setting->type == SettingType::Flag) {
                    if (inlineValue)
                        return "option '" + arg + "' takes no value";
                } else if (inlineValue) {
                    value = *inlineValue;
                } else if (i + 1 < args.size()) {
                    // The next argument is taken whatever it looks like: after an option that
                    // needs a value, "--sync" is that value and not the option.
                    value = args[++i];
                } else {
                    return "option '" + arg + "' needs a value";
                }
                if (std::optional<std::string> error = readSetting(*setting, value, out.run, arg, true))
                    return error;
                given(*setting, out);
                continue;
            }
            const Option* option = find(arg);
            if (!option || (allowed != 0 && (option->roles & allowed) == 0))
                return "unknown option '" + arg + "'";
            Reading r{ option->name, {}, {} };
            if (option->value.empty()) {
                if (inlineValue)
                    return "option '" + arg + "' takes no value";
            } else if (inlineValue) {
                // Views inlineValue, which is declared in this turn of the loop and so outlives
                // the call of set() below.
                r.value = *inlineValue;
            } else if (i + 1 < args.size()) {
                r.value = args[++i];
            } else {
                return "option '" + arg + "' needs a value";
            }
            option->set(out, r);
            if (!r.error.empty())
                return r.error;
            out.settingsGiven |= (option->roles & kSetting) != 0 && (option->roles & kConfirms) == 0;
            // Help and version end the reading at once: "--help --bogus" gives the help, while
            // "--bogus --help" is refused at its first argument.
            if (out.help || out.version)
                return std::nullopt;
        }
        return std::nullopt;
    }

} // namespace

// The steps after read() reconcile fields that options and presets both set, so they have to wait
// until the last argument is in.
std::optional<std::string> parseOptions(std::span<const std::string> args, CliOptions& options)
{
    if (std::optional<std::string> error = read(args, options, 0, true))
        return error;
    options.run.endReport = !options.quiet;
    // The viewer page shows what the index describes: it comes with it.
    options.run.index = options.run.index || options.run.viewer;
    // The option or a preset's keep-going turns it on; a later preset's false does not undo it.
    options.keepGoing = options.run.keepGoing = options.keepGoing || options.run.keepGoing;
    return std::nullopt;
}

// Looks at which options stand together, not at their order, and gives the first conflict found.
// It must see the file list before takeShard cuts it: a shard may rightly be empty, and would be
// refused here as "no FILE given".
std::optional<std::string> checkOptions(const CliOptions& o)
{
    // The output folder is tested by its own flag, because a setting that only confirms leaves
    // settingsGiven untouched.
    if (o.verify && (!o.files.empty() || o.settingsGiven || o.outputDirGiven || o.rerun || o.manifest || o.plan))
        return "option '--verify' takes no other option and no FILE";
    if (o.rerun && (o.settingsGiven || !o.files.empty()))
        return "option '--rerun' takes the run's options and FILEs from the manifest (--output-dir only to "
               "confirm its folder)";
    // --verify and --rerun take their files from a manifest, so an empty list is right for them.
    if (o.files.empty() && !o.verify && !o.rerun)
        return "no FILE given";
    if (o.summary && !o.plan)
        return "option '--summary' needs --plan";
    return checkSettings(o);
}

// Replaces the file list with the slice of this shard. Call it once, after the options are read: a
// second call would cut the slice again and overwrite the full list in batch.
void takeShard(CliOptions& o)
{
    if (!o.shard)
        return;
    const auto [i, n] = *o.shard;
    const std::uint64_t count = o.files.size();
    // Where slice k ends: k slices of count / n, and one more for each of the last count % n
    // slices among them. No product exceeds count, whatever N a scheduler passes.
    const std::uint64_t each = count / n, longer = count % n;
    // Ten files in 4 shards: each is 2 and longer is 2, so the edges are 0, 2, 4, 7 and 10, and
    // the slices hold 2, 2, 3 and 3 files. With more shards than files the first slices are empty:
    // 3 files in 5 shards give the edges 0, 0, 0, 1, 2 and 3.
    const auto edge = [&](std::uint64_t k) {
        return static_cast<std::size_t>(k * each + (k > n - longer ? k - (n - longer) : 0));
    };
    const std::size_t begin = edge(i - 1), end = edge(i);
    // The whole list and its first number are kept before either changes, so that checkOutputNames
    // can find clashes with files of other shards.
    o.batch = o.files;
    o.batchFirstIndex = o.run.firstIndex;
    o.files = std::vector<std::string>(o.files.begin() + static_cast<std::ptrdiff_t>(begin),
                                       o.files.begin() + static_cast<std::ptrdiff_t>(end));
    // Keeps the numbers of one unsharded run: with --first-index 100, shard 3 of 4 over ten files
    // begins at file 4 and so at number 104.
    o.run.firstIndex += begin;
}

std::optional<std::string> checkSettings(const CliOptions& o)
{
    if (const std::optional<SettingRefusal> refused = checkSettings(o.run))
        return refused->why;
    return std::nullopt;
}

// Refuses runs in which two outputs would take one name. `numbers` holds the output numbers when
// they are not consecutive; when empty, they count up from the first index, one per file.
std::optional<std::string> checkOutputNames(const CliOptions& o, const std::vector<std::uint64_t>& numbers,
                                            const std::string& startDir)
{
    namespace fs = std::filesystem;
    // Resolves links and ".." in the part of the path that exists, so two spellings of one file
    // compare equal even before the file is made. When that fails, the path is tidied as text
    // alone.
    const auto full = [&](const std::string& path) {
        std::error_code ec;
        const fs::path p = fs::weakly_canonical(fs::path(absolutePath(startDir, path)), ec);
        return ec ? fs::path(absolutePath(startDir, path)).lexically_normal() : p;
    };
    struct Named
    {
        const char* what;
        fs::path path;
    };
    std::vector<Named> named;
    if (o.manifest)
        named.push_back({ "--manifest", full(*o.manifest) });
    if (o.table)
        named.push_back({ "--table", full(*o.table) });
    if (o.graph)
        named.push_back({ "--graph", full(*o.graph) });
    // Standard output is no file and cannot clash with one.
    if (o.stats && *o.stats != "-")
        named.push_back({ "--stats", full(*o.stats) });
    for (std::size_t i = 0; i < named.size(); ++i)
        for (std::size_t j = i + 1; j < named.size(); ++j)
            if (named[i].path == named[j].path)
                return std::string("options '") + named[i].what + "' and '" + named[j].what + "' name one file, "
                    + named[i].path.string();
    // Shards of one batch each write a slice of its outputs into one folder: two inputs whose
    // names clash across shards would be written by both, the later silently replacing the other.
    RunRequest batch = o.run;
    // For a shard the check covers the whole batch with the batch's own first number, so every
    // shard comes to the same verdict on the same list.
    batch.firstIndex = o.batch.empty() ? o.run.firstIndex : o.batchFirstIndex;
    if (const std::optional<StemClash> clash =
            operationOf(o.run.mode).sumsInputs ? std::nullopt : stemClash(batch, o.batch.empty() ? o.files : o.batch))
        return "the inputs '" + clash->first + "' and '" + clash->second + "' give outputs of one name, '" + clash->stem
            + "' (--basename '" + o.run.basename + "'): add {n} to it, or run them apart";
    const fs::path folder = full(o.run.outputDir.empty() ? "." : o.run.outputDir);
    for (const Named& n : named) {
        // Only a file directly in the output folder can share a path with an output; one in a
        // subfolder cannot.
        if (n.path.parent_path() != folder)
            continue;
        // No number means that the run's naming would not give this file name.
        const std::optional<std::uint64_t> number = outputNumberOf(o.run, n.path.filename().string());
        if (!number)
            continue;
        // The lower bound is tested first, so the unsigned subtraction cannot wrap. With first
        // index 10 and 3 files, the numbers 10 to 12 are the run's and 13 is not. After takeShard
        // this range is that of the slice. For an operation that sums its inputs, any name that
        // fits the pattern is refused.
        const bool ours = operationOf(o.run.mode).sumsInputs
            || (numbers.empty() ? *number >= o.run.firstIndex && *number - o.run.firstIndex < o.files.size()
                                : std::find(numbers.begin(), numbers.end(), *number) != numbers.end());
        if (ours)
            return std::string("option '") + n.what + "' names an output of the run itself, " + n.path.string();
    }
    return std::nullopt;
}

// The reverse of fromOptions: the settings come first, then the recorded rows in table order. It
// works on a copy of the run's settings, so the caller's keep their paths as given.
std::vector<std::string> toOptions(const CliOptions& options, const std::string& startDir)
{
    RunRequest run = options.run;
    run.outputDir = absolutePath(startDir, run.outputDir);
    run.keepGoing = options.keepGoing;
    std::vector<std::string> out = settingArguments(run, true);
    for (const Option& o : kOptions)
        if ((o.roles & kRecorded) != 0)
            o.get(options, startDir, out);
    return out;
}

// A manifest's options row holds options alone, so a stray word is an error here, and so is an
// option that no manifest records, such as --sync or --help. The closing steps of parseOptions are
// not run.
std::optional<std::string> fromOptions(std::span<const std::string> recorded, CliOptions& options)
{
    return read(recorded, options, kRecorded, false);
}

// Nothing for an option that manifests do not record, else whether a value follows it: true for
// "--graph", nothing for "--sync". It looks in the same order as read(), settings before kOptions,
// and must agree with it.
std::optional<bool> recordedOptionTakesValue(std::string_view name)
{
    if (const Setting* setting = settingByOption(name))
        return setting->recorded == Written::Never ? std::nullopt
                                                   : std::optional<bool>(setting->type != SettingType::Flag);
    const Option* option = find(name);
    if (!option || (option->roles & kRecorded) == 0)
        return std::nullopt;
    return !option->value.empty();
}

std::string usageText()
{
    // The help of every option starts in this column; a longer name and value go on a line
    // of their own.
    constexpr std::size_t kColumn = 21;
    std::string text = kUsageHead;
    const auto line = [&](std::string_view name, std::string_view value, std::string_view help) {
        std::string left = "  ";
        left.append(name);
        if (!value.empty())
            left.append(" ").append(value);
        text += left;
        // At least two blanks have to fit before the help. "  --table FILE" is 14 characters and
        // gets 7 blanks; "  --save-preset FILE" is 20, leaves room for one, and so has its help
        // start on the next line.
        if (left.size() + 2 <= kColumn)
            text.append(kColumn - left.size(), ' ');
        else
            text.append("\n").append(kColumn, ' ');
        // Writes the help up to each line break and indents what follows; the piece after the last
        // break, or the whole of a one-line help, is left for the append below.
        for (std::size_t nl; (nl = help.find('\n')) != std::string_view::npos; help.remove_prefix(nl + 1))
            text.append(help.substr(0, nl)).append("\n").append(kColumn, ' ');
        text.append(help).append("\n");
    };
    // The run's settings first, as the window and presets have them, then velmora-batch's own.
    for (const Setting& s : settingRows())
        line(s.optionName(), s.value, s.help);
    for (const Option& o : kOptions)
        line(o.name, o.value, o.help);
    return text + kUsageTail;
}

} // namespace velmora
