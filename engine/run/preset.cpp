#include "engine/run/preset.h"

#include "engine/ops/operation.h"
#include "engine/working_state.h"
#include "platform/control_characters.h"
#include "platform/escapes.h"

#include <algorithm>
#include <optional>

namespace velmora {

namespace {

    std::string_view trimmed(std::string_view s)
    {
        while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
            s.remove_prefix(1);
        while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
            s.remove_suffix(1);
        return s;
    }

    const char* boolText(bool on) { return on ? "true" : "false"; }

    // Sets the key's setting from its value; the fault in words, or nothing.
    std::optional<std::string> setKey(std::string_view key, const std::string& value, RunRequest& run, bool& known)
    {
        known = true;
        const auto number = [&](std::int32_t& to) -> std::optional<std::string> {
            const std::optional<std::int32_t> n = parseWholeNumber(value);
            if (!n)
                return "'" + std::string(key) + "' needs a whole number, not '" + value + "'";
            to = *n;
            return std::nullopt;
        };
        const auto flag = [&](bool& to) -> std::optional<std::string> {
            if (value != "true" && value != "false")
                return "'" + std::string(key) + "' needs true or false, not '" + value + "'";
            to = value == "true";
            return std::nullopt;
        };
        if (key == "version") {
            std::int32_t version = 0;
            return number(version);
        }
        if (key == "mode")
            return modeFromName(value, run.mode)
                ? std::nullopt
                : std::optional<std::string>("unknown mode '" + value + "' (gray, reduce, histogram or tiles)");
        if (key == "existing")
            return existingFromName(value, run.existing)
                ? std::nullopt
                : std::optional<std::string>("unknown choice '" + value + "' for existing (replace, skip or fail)");
        if (key == "output-dir") {
            run.outputDir = value;
            return std::nullopt;
        }
        if (key == "basename") {
            run.basename = value;
            return std::nullopt;
        }
        if (key == "factor")
            return number(run.factor);
        if (key == "scaling")
            return number(run.scaling);
        if (key == "crop-x")
            return number(run.cropX);
        if (key == "crop-y")
            return number(run.cropY);
        if (key == "zoom-max")
            return number(run.zoomMax);
        if (key == "zoom-min")
            return number(run.zoomMin);
        if (key == "index")
            return flag(run.index);
        if (key == "viewer")
            return flag(run.viewer);
        if (key == "log")
            return flag(run.log);
        if (key == "end-report")
            return flag(run.endReport);
        if (key == "keep-going")
            return flag(run.keepGoing);
        known = false;
        return std::nullopt;
    }

} // namespace

std::string presetText(const RunRequest& run)
{
    const bool tiles = operationOf(run.mode).pyramid;
    std::string text = "# Velmora preset: the settings of a run (velmora-batch --preset FILE)\n[velmora]\n";
    const auto put = [&](const char* key, const std::string& value) {
        text.append(key).append("=").append(escapePresetValue(value)).append("\n");
    };
    put("version", std::to_string(kPresetVersion));
    put("mode", modeName(run.mode));
    put("output-dir", run.outputDir);
    put("basename", run.basename);
    put("factor", std::to_string(run.factor));
    put("scaling", std::to_string(run.scaling));
    put("crop-x", std::to_string(run.cropX));
    put("crop-y", std::to_string(run.cropY));
    put("zoom-max", std::to_string(run.zoomMax));
    put("zoom-min", std::to_string(tiles ? run.zoomMin : 1));
    put("index", boolText(tiles && (run.index || run.viewer)));
    put("viewer", boolText(tiles && run.viewer));
    put("existing", existingName(run.existing));
    put("log", boolText(run.log));
    put("end-report", boolText(run.endReport));
    put("keep-going", boolText(run.keepGoing));
    return text;
}

std::vector<std::string> batchArguments(const RunRequest& run)
{
    std::vector<std::string> args = { "--mode", modeName(run.mode) };
    if (!run.outputDir.empty())
        args.insert(args.end(), { "--output-dir", run.outputDir });
    args.insert(args.end(),
                { "--basename", run.basename, "--factor", std::to_string(run.factor), "--scaling",
                  std::to_string(run.scaling), "--crop-x", std::to_string(run.cropX), "--crop-y",
                  std::to_string(run.cropY), "--zoom-max", std::to_string(run.zoomMax) });
    if (operationOf(run.mode).pyramid) {
        args.insert(args.end(), { "--zoom-min", std::to_string(run.zoomMin) });
        if (run.viewer)
            args.emplace_back("--viewer");
        else if (run.index)
            args.emplace_back("--index");
    }
    args.insert(args.end(), { "--existing", existingName(run.existing) });
    if (!run.log)
        args.emplace_back("--no-log");
    if (!run.endReport)
        args.emplace_back("--quiet");
    if (run.keepGoing)
        args.emplace_back("--keep-going");
    return args;
}

PresetReader::PresetReader(const RunRequest& base) : m_base(base) { m_read.run = base; }

void PresetReader::refuse(std::size_t line, std::string why)
{
    m_read.errorLine = line;
    m_read.error = std::move(why);
    m_read.unknownKeys.clear();
    m_read.run = m_base;
}

bool PresetReader::line(std::string_view line)
{
    if (!m_read.ok())
        return false;
    ++m_number;
    const auto fail = [&](std::string why) {
        refuse(m_number, std::move(why));
        return false;
    };
    // Editors on some systems save UTF-8 with a byte-order mark, which is no part of the first key.
    if (m_number == 1 && line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    line = trimmed(line);
    if (line.empty() || line.front() == '#' || line.front() == ';')
        return true;
    if (line.front() == '[') {
        if (line.back() != ']' || line.size() < 3)
            return fail("a section is '[name]'");
        m_section = std::string(trimmed(line.substr(1, line.size() - 2)));
        return true;
    }
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return fail("not a 'key=value' line");
    const std::string key(trimmed(line.substr(0, eq)));
    if (key.empty())
        return fail("no key before '='");
    std::string why;
    const std::optional<std::string> value = unescapePresetValue(trimmed(line.substr(eq + 1)), why);
    if (!value)
        return fail(key + ": " + why);
    const std::string name = m_section == "velmora" ? key : m_section + "/" + key;
    if (!m_seen.insert(name).second)
        return fail("'" + name + "' given twice");
    if (m_section != "velmora") {
        m_read.unknownKeys.push_back(name);
        return true;
    }
    if ((key == "basename" || key == "output-dir") && controlCharacterAt(*value))
        return fail("'" + key + "' holds a " + controlCharacterText(*value) + ", which no file name may hold");
    bool known = false;
    if (const std::optional<std::string> fault = setKey(key, *value, m_read.run, known))
        return fail(*fault);
    if (!known)
        m_read.unknownKeys.push_back(name);
    return true;
}

PresetRead PresetReader::finish()
{
    // The viewer page shows what the index describes: it comes with it, as on the command line.
    if (m_read.ok())
        m_read.run.index = m_read.run.index || m_read.run.viewer;
    return std::move(m_read);
}

PresetRead readPreset(std::string_view text, const RunRequest& base)
{
    PresetReader reader(base);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (!reader.line(text.substr(0, end)))
            break;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return reader.finish();
}

} // namespace velmora
