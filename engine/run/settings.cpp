/*
 * Keeps one table of a run's settings and reads, checks and writes them through it. Each row joins
 * a key and an option name to a getter and a setter that turn one part of RunRequest into text and
 * back, so presets and command lines share one spelling. Text comes in through readSetting() or
 * setFromField(), which test little beyond its form; checkSettings() then judges the filled
 * request for its mode, and writtenValue() and settingArguments() turn it into text again. Row
 * order is the order of checking and writing, and special cases know their row by its address.
 */
#include "engine/run/settings.h"

#include "engine/ops/operation.h"
#include "engine/working_state.h"
#include "platform/control_characters.h"
#include "platform/ports.h"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

    // Stands for "no upper limit": refusal() words such a range as "N or more" instead of printing
    // this number.
    constexpr std::int32_t kAny = std::numeric_limits<std::int32_t>::max();
    constexpr unsigned kTiles = modeBit(RunMode::CropImg);

    // In the order of the enumerators.
    constexpr const char* kExistingChoices[] = { "replace", "skip", "fail" };

    // The modes' names and buttons come from the operation table, in the order of RunMode.
    template <const char* Operation::*Field> std::span<const char* const> modeColumn()
    {
        // Static because the table's rows keep spans into it, which must stay valid as long as the
        // rows do. Being local, it is filled at the first call, so it is ready when the table's
        // own initializer asks for it. Each Field has a column of its own.
        static const std::vector<const char*> column = [] {
            std::vector<const char*> names;
            for (const Operation& op : allOperations())
                names.push_back(op.*Field);
            return names;
        }();
        return column;
    }
    std::string_view modeChoicesText()
    {
        // Static for the same reason as the column: the row holds only a view of this text. The
        // bar goes before every name but the first, so the text neither starts nor ends with one.
        static const std::string text = [] {
            std::string names;
            for (const char* name : modeColumn<&Operation::name>())
                names.append(names.empty() ? "" : "|").append(name);
            return names;
        }();
        return text;
    }

    // Uses the enumerator as an index with no bounds check, so `names` needs an entry for each
    // enumerator, in their order: a new one added without its name would read past the array.
    template <class Enum, std::size_t N> std::string choiceName(const char* const (&names)[N], Enum e)
    {
        return names[static_cast<std::size_t>(e)];
    }
    // The reverse of choiceName(): the position of the matching name becomes the enumerator, so
    // "skip", at index 1, gives the enumerator of value 1. The match is exact, case included, and
    // `e` keeps its value when no name fits.
    template <class Enum, std::size_t N> bool choiceFrom(const char* const (&names)[N], std::string_view text, Enum& e)
    {
        const auto* at = std::find(std::begin(names), std::end(names), text);
        if (at == std::end(names))
            return false;
        e = static_cast<Enum>(at - std::begin(names));
        return true;
    }
    // These two words are the only ones flagFrom() takes, and settingArguments() compares against
    // them as text, so the spelling has to change in all places at once.
    std::string flagText(bool on) { return on ? "true" : "false"; }
    bool flagFrom(std::string_view text, bool& on)
    {
        if (text != "true" && text != "false")
            return false;
        on = text == "true";
        return true;
    }
    // Writes `n` only when the text parses, so a refused value leaves the request's field as it
    // was.
    bool numberFrom(std::string_view text, std::int32_t& n)
    {
        const std::optional<std::int32_t> read = parseWholeNumber(text);
        if (read)
            n = *read;
        return read.has_value();
    }

    // The accessors of one field of RunRequest, by its type: a row names both, getX<f>, setX<f>.
    template <std::string RunRequest::*F> std::string getText(const RunRequest& r) { return r.*F; }
    // Takes any text, so readSetting() reports no fault for a text setting; what a name may not
    // hold is for refusal() to find.
    template <std::string RunRequest::*F> bool setText(RunRequest& r, std::string_view t)
    {
        r.*F = std::string(t);
        return true;
    }
    template <std::int32_t RunRequest::*F> std::string getNumber(const RunRequest& r) { return std::to_string(r.*F); }
    template <std::int32_t RunRequest::*F> bool setNumber(RunRequest& r, std::string_view t)
    {
        return numberFrom(t, r.*F);
    }
    template <bool RunRequest::*F> std::string getFlag(const RunRequest& r) { return flagText(r.*F); }
    template <bool RunRequest::*F> bool setFlag(RunRequest& r, std::string_view t) { return flagFrom(t, r.*F); }
    template <auto F, const auto& Names> std::string getChoice(const RunRequest& r) { return choiceName(Names, r.*F); }
    template <auto F, const auto& Names> bool setChoice(RunRequest& r, std::string_view t)
    {
        return choiceFrom(Names, t, r.*F);
    }

    using enum SettingType;
    using enum Written;

    // clang-format off
    const Setting kSettings[] = {
        { "mode", "", Choice, modeColumn<&Operation::name>(), 0, 0, kEveryMode,
          modeChoicesText(), "operation (default gray)",
          true, true, false, Always, Always, false, "", modeColumn<&Operation::button>(), std::nullopt,
          [](const RunRequest& r) { return std::string(modeName(r.mode)); },
          [](RunRequest& r, std::string_view text) { return modeFromName(text, r.mode); } },
        { "output-dir", "", Text, {}, 0, 0, kEveryMode,
          "DIR", "folder for the outputs (default, or empty: the current folder)",
          true, true, true, Always, Always, false, "Edit_Dir", {}, MessageId::OutputFolderUnusable,
          getText<&RunRequest::outputDir>, setText<&RunRequest::outputDir> },
        { "basename", "", Text, {}, 0, 0, kEveryMode & ~modeBit(RunMode::Histgram),
          "NAME", "start of every output name (default _output); with {name} (the\n"
                  "input's file name without its extension) or {n} (its number), the\n"
                  "whole stem: {name}_gray gives photo_gray.bmp",
          true, true, false, Always, Always, false, "Edit_basename", {}, MessageId::BadBasename,
          getText<&RunRequest::basename>, setText<&RunRequest::basename> },
        { "factor", "", Number, {}, 1, kAny, modeBit(RunMode::planeminimize),
          "N", "reduction factor (default 2)",
          true, true, false, Always, Always, false, "Edit_minimizescale", {}, MessageId::BadFactor,
          getNumber<&RunRequest::factor>, setNumber<&RunRequest::factor> },
        // Any number: its low 8 bits divide, as the window always took it.
        { "scaling", "", Number, {}, std::numeric_limits<std::int32_t>::min(), kAny, modeBit(RunMode::Histgram),
          "N", "histogram bar divisor (default 1; with --graph, the graph's bars are\n"
               "divided by it only when it is given)",
          true, true, false, Always, Always, false, "Edit_scalling", {}, std::nullopt,
          getNumber<&RunRequest::scaling>, setNumber<&RunRequest::scaling> },
        // A tile of no pixels, or none past the 16-bit sizes of an input, would make no tile of
        // any input: a run that could only write nothing is refused rather than reported done.
        { "crop-x", "", Number, {}, 1, 65535, kTiles,
          "N", "tile width (default 80)",
          true, true, false, Always, Always, false, "Edit_cropX", {}, MessageId::BadCropX,
          getNumber<&RunRequest::cropX>, setNumber<&RunRequest::cropX> },
        { "crop-y", "", Number, {}, 1, 65535, kTiles,
          "N", "tile height (default 60)",
          true, true, false, Always, Always, false, "Edit_cropY", {}, MessageId::BadCropY,
          getNumber<&RunRequest::cropY>, setNumber<&RunRequest::cropY> },
        // Any number: a highest level below 1 writes level 1 alone.
        { "zoom-max", "", Number, {}, std::numeric_limits<std::int32_t>::min(), kAny, kTiles,
          "N", "highest tile level (default 3)",
          true, true, false, Always, Always, false, "Edit_zoommax", {}, std::nullopt,
          getNumber<&RunRequest::zoomMax>, setNumber<&RunRequest::zoomMax> },
        // Its range ends at the highest level (checkSettings()).
        { "zoom-min", "", Number, {}, 1, kAny, kTiles,
          "N", "lowest tile level written (default 1): the levels below are left out,\n"
               "and every level written is byte for byte that of a full run",
          true, true, false, NotDefault, NotDefault, true, "Edit_zoommin", {}, MessageId::BadZoomMin,
          getNumber<&RunRequest::zoomMin>, setNumber<&RunRequest::zoomMin> },
        { "index", "", Flag, {}, 0, 0, kTiles,
          "", "beside every input's tiles, PREFIXtiles.tsv, one row per tile: zoom, x,\n"
              "y, file and the window of source pixels it was reduced from (left, top,\n"
              "width, height, from the top-left of the picture as shown), and\n"
              "PREFIXpyramid.json, which describes the pyramid; PREFIX is the tiles'\n"
              "(_output0_ for the first input)",
          true, true, false, NotDefault, NotDefault, true, "CheckBox_index", {}, std::nullopt,
          getFlag<&RunRequest::index>, setFlag<&RunRequest::index> },
        // The viewer page shows what the index describes: it comes with it (RunRequest::index).
        { "viewer", "", Flag, {}, 0, 0, kTiles,
          "", "--index, and PREFIXviewer.html, a page that shows the pyramid in a\n"
              "browser from the disk, with velmora-viewer.js once in the folder",
          true, true, false, NotDefault, NotDefault, true, "CheckBox_viewer", {}, std::nullopt,
          getFlag<&RunRequest::viewer>, setFlag<&RunRequest::viewer> },
        { "existing", "", Choice, kExistingChoices, 0, 0, kEveryMode,
          "replace|skip|fail", "an output whose name holds a file already: written again in its place\n"
                               "(default); left as it is and counted as skipped, so a cut run resumes;\n"
                               "or nothing at all is written, and the run ends with 2, when any does",
          true, true, false, NotDefault, Always, false, "ComboBox_existing", {}, std::nullopt,
          getChoice<&RunRequest::existing, kExistingChoices>, setChoice<&RunRequest::existing, kExistingChoices> },
        { "log", "--no-log", Flag, {}, 0, 0, modeBit(RunMode::Histgram),
          "", "do not write _histgram.txt",
          false, true, false, NotDefault, NotDefault, false, "CheckBox_log", {}, std::nullopt,
          getFlag<&RunRequest::log>, setFlag<&RunRequest::log> },
        // Not a setting velmora-batch records: --quiet also hushes its progress and last line.
        { "end-report", "--quiet", Flag, {}, 0, 0, kEveryMode,
          "", "do not print the end-of-run message, its summary line nor progress",
          false, false, false, Never, NotDefault, false, "CheckBox_EndReport", {}, std::nullopt,
          getFlag<&RunRequest::endReport>, setFlag<&RunRequest::endReport> },
        // How the run works, not what it makes: a manifest need not hold it, and a rerun may
        // take another number. The window has no field for it; a preset brings it.
        { "threads", "", Number, {}, 0, 1024, kEveryMode,
          "N", "threads that work on several inputs at once, and share a large input's\n"
               "bands, pyramid levels or histogram count (default 0: every processor\n"
               "the process may use; 1 keeps the run on one thread); the outputs,\n"
               "messages and records are the same, in the same order, whatever N",
          false, false, false, Never, NotDefault, false, "", {}, std::nullopt,
          [](const RunRequest& r) { return std::to_string(r.threads); },
          [](RunRequest& r, std::string_view text) {
              // Read into a signed number and checked before the cast: -1 turned straight into an
              // unsigned would become a huge thread count. This setter checks its own range,
              // unlike the plain number setters, so 2000 is turned away as soon as it is read.
              std::int32_t n = 0;
              if (!numberFrom(text, n) || n < 0 || n > 1024)
                  return false;
              r.threads = static_cast<unsigned>(n);
              return true;
          } },
        // Not among what --rerun refuses: a rerun may go on past what stopped the first run.
        { "keep-going", "", Flag, {}, 0, 0, kEveryMode,
          "", "go on past an input that cannot be read or is of the wrong kind,\n"
              "list every such input at the end and exit with 1",
          true, false, false, NotDefault, NotDefault, false, "CheckBox_keepGoing", {}, std::nullopt,
          getFlag<&RunRequest::keepGoing>, setFlag<&RunRequest::keepGoing> },
    };
    // clang-format on

    // "a, b or c"
    std::string choiceList(std::span<const char* const> choices)
    {
        // The separator is chosen before each item: none before the first, " or " before the last,
        // a comma otherwise. Three choices give "replace, skip or fail", two give "a or b", and
        // one stands alone, as the first test wins.
        std::string list;
        for (std::size_t i = 0; i < choices.size(); ++i)
            list.append(i == 0 ? "" : i + 1 == choices.size() ? " or " : ", ").append(choices[i]);
        return list;
    }

    // Tells why the request's value for this row cannot be run with, or nothing. It judges the
    // text the getter gives, so one function serves fields of different types. Choices and flags
    // pass unchecked, since their setters take only listed values.
    std::optional<std::string> refusal(const Setting& s, const RunRequest& run)
    {
        const std::string value = s.get(run);
        const std::string option = "option '" + s.optionName() + "'";
        if (s.type == SettingType::Text) {
            if (controlCharacterAt(value))
                return option + " holds a " + controlCharacterText(value) + ", which no file name may hold";
            // Outputs go into the output folder and nowhere else: a base name is a name, not a path.
            if (&s == settingByKey("basename") && value.find(kPathSeparator) != std::string::npos)
                return option + " needs a file name without '/', not '" + value + "'";
        }
        if (s.type != SettingType::Number)
            return std::nullopt;
        // Reads back the digits the getter has just printed, as the row knows its field only as
        // text.
        const std::int32_t n = std::stoi(value);
        // A lowest level past the highest would write no tile of any input.
        if (&s == settingByKey("zoom-min")) {
            // A highest level below 1 still writes level 1, so the limit is never under 1: with
            // zoomMax -5, zoomMin 1 passes and 2 is refused. With zoomMax 3, zoomMin 4 is refused.
            // The message shows zoomMax as it was given, not the raised limit.
            const std::int32_t top = std::max(1, run.zoomMax);
            if (n < s.min || n > top)
                return option + " needs a whole number from 1 to --zoom-max (" + std::to_string(run.zoomMax) + "), not "
                    + value;
            return std::nullopt;
        }
        // Both ends belong to the range. Rows that run from the type's lowest number to kAny, such
        // as scaling, pass here with any value.
        if (n >= s.min && n <= s.max)
            return std::nullopt;
        // A factor of 0 reads "needs a whole number of 1 or more, not 0", while a crop-x of 0
        // names both ends, 1 and 65535.
        if (s.max == kAny)
            return option + " needs a whole number of " + std::to_string(s.min) + " or more, not " + value;
        return option + " needs a whole number from " + std::to_string(s.min) + " to " + std::to_string(s.max)
            + ", not " + value;
    }

    // Compares with a freshly made RunRequest, so the defaults live in that struct alone and the
    // table need not repeat them.
    bool isDefault(const Setting& s, const RunRequest& run) { return s.get(run) == s.get(RunRequest{}); }

} // namespace

// The rows stay at fixed addresses for the whole run of the program, so callers may keep pointers
// to them, as SettingRefusal does.
std::span<const Setting> settingRows() { return kSettings; }

// Gives null for a key with no row, which the preset reader takes as an unknown key rather than a
// fault. Elsewhere in this file the result is compared with a row's address to single out one
// setting, so renaming a key in the table means renaming it in those calls as well.
const Setting* settingByKey(std::string_view key)
{
    for (const Setting& s : kSettings)
        if (s.key == key)
            return &s;
    return nullptr;
}

// Searches by the option's full name, which need not follow the key: the row "log" is found by
// "--no-log".
const Setting* settingByOption(std::string_view option)
{
    for (const Setting& s : kSettings)
        if (s.optionName() == option)
            return &s;
    return nullptr;
}

// Sets one setting from text and gives the fault in words, or nothing when it was taken. `name` is
// the setting as the message should call it, and `asOption` puts the word "option" before it, so
// the same fault suits a command line and a preset.
std::optional<std::string> readSetting(const Setting& s, std::string_view text, RunRequest& run, std::string_view name,
                                       bool asOption)
{
    // The row's setter decides alone; what follows only finds words for its refusal. A number
    // outside its row's range mostly passes here and is left to checkSettings(), which also knows
    // the mode.
    if (s.set(run, text))
        return std::nullopt;
    const std::string quoted = "'" + std::string(text) + "'";
    const std::string named = (asOption ? "option '" : "'") + std::string(name) + "'";
    switch (s.type) {
    case SettingType::Choice:
        if (s.key == "mode")
            return "unknown mode " + quoted + " (" + choiceList(s.choices) + ")";
        return "unknown choice " + quoted + " for " + std::string(name) + " (" + choiceList(s.choices) + ")";
    // A refused text that still parses as a number can only have missed the setter's own range:
    // "2000" for the threads gives "from 0 to 1024", while "abc" gets the plainer message below.
    case SettingType::Number:
        // A whole number its row takes only within its range (the threads).
        if (std::int32_t n = 0; numberFrom(text, n))
            return named + " needs a whole number from " + std::to_string(s.min) + " to " + std::to_string(s.max)
                + ", not " + quoted;
        return named + " needs a whole number, not " + quoted;
    case SettingType::Flag:
        return named + " needs true or false, not " + quoted;
    // Not reached with the present rows, as setText() accepts everything; the case keeps the
    // switch complete.
    case SettingType::Text:
        break;
    }
    return std::nullopt;
}

// A number goes through wholeNumber() and is printed again, so the setter gets plain digits
// whatever the field held. The setter's answer is dropped: a value it refuses leaves the request
// unchanged, with no message.
void setFromField(const Setting& s, std::string_view text, RunRequest& run)
{
    if (s.type == SettingType::Number)
        s.set(run, std::to_string(wholeNumber(text)));
    else
        s.set(run, text);
}

// Gives the first refusal in table order, or nothing. Rows that do not apply to the mode are
// passed over, so a crop-x of 0 stops a tiles run but no other. It needs the whole request filled
// in, because the lowest zoom level is judged against the highest, whichever was set first.
std::optional<SettingRefusal> checkSettings(const RunRequest& run)
{
    for (const Setting& s : kSettings)
        if (s.appliesTo(run.mode))
            if (std::optional<std::string> why = refusal(s, run))
                return SettingRefusal{ &s, std::move(*why) };
    return std::nullopt;
}

std::string writtenValue(const Setting& s, const RunRequest& run)
{
    // Comes before the index rule below: outside the tiles mode a viewer left on must not cause
    // index=true to be written.
    if (s.defaultOutsideModes && !s.appliesTo(run.mode))
        return s.get(RunRequest{});
    // The viewer's page comes with the index: written on, whatever the field says.
    if (&s == settingByKey("index"))
        return flagText(run.index || run.viewer);
    return s.get(run);
}

// Builds the option list that would give this run again. A manifest and a copied command line each
// follow their own column of the table, so a setting such as end-report can be in the copy and not
// in the manifest.
std::vector<std::string> settingArguments(const RunRequest& run, bool forManifest)
{
    std::vector<std::string> args;
    for (const Setting& s : kSettings) {
        const Written when = forManifest ? s.recorded : s.copied;
        const std::string value = writtenValue(s, run);
        // The default test has to see the value as written, not the raw field. With the viewer on
        // and the index off, the index is written as true and so is no default; a zoomMin of 2
        // outside the tiles mode is written as 1 and is left out.
        RunRequest written = run;
        s.set(written, value);
        if (when == Written::Never || (when == Written::NotDefault && isDefault(s, written)))
            continue;
        // Holds even for rows marked Always: an empty output-dir already means the current folder,
        // so leaving the option out says the same.
        if (s.type == SettingType::Text && value.empty())
            continue;
        if (s.type == SettingType::Flag) {
            // --viewer says --index too.
            if (&s == settingByKey("index") && writtenValue(*settingByKey("viewer"), run) == "true")
                continue;
            // A flag's option carries no value and can state only one side, the one in optionSets:
            // "--no-log" is added when the log is false. For the other side there is nothing to
            // add.
            if (value == flagText(s.optionSets))
                args.push_back(s.optionName());
            continue;
        }
        // Name and value go in as two separate arguments, with no quoting, so a value with spaces
        // stays one argument; joining them into a shell line would need quoting by the caller.
        args.push_back(s.optionName());
        args.push_back(value);
    }
    return args;
}

} // namespace velmora
