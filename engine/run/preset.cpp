/*
 * Writes a run's settings as preset text and reads such text back line by line. Both directions go
 * through the rows of the settings table, so the two agree on keys and spelling. The reader fills
 * a copy of the base request; its first fault is final, turning away every later line and giving
 * the base back. Most number ranges are not judged here: factor=0 is read, and checkSettings()
 * refuses it.
 */
#include "engine/run/preset.h"

#include "engine/run/settings.h"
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

    // Sets the key's setting from its value; the fault in words, or nothing.
    std::optional<std::string> setKey(std::string_view key, const std::string& value, RunRequest& run, bool& known)
    {
        known = true;
        // The version has no row in the table, so it is met here. Any whole number passes, and
        // none changes how the other keys are read.
        if (key == "version") {
            if (!parseWholeNumber(value))
                return "'version' needs a whole number, not '" + value + "'";
            return std::nullopt;
        }
        const Setting* setting = settingByKey(key);
        if (!setting) {
            known = false;
            return std::nullopt;
        }
        return readSetting(*setting, value, run, key, false);
    }

} // namespace

std::string presetText(const RunRequest& run)
{
    std::string text = "# Velmora preset: the settings of a run (velmora-batch --preset FILE)\n[velmora]\n";
    const auto put = [&](std::string_view key, const std::string& value) {
        text.append(key).append("=").append(escapePresetValue(value)).append("\n");
    };
    put("version", std::to_string(kPresetVersion));
    for (const Setting& s : settingRows())
        put(s.key, writtenValue(s, run));
    return text;
}

PresetReader::PresetReader(const RunRequest& base) : m_base(base) { m_read.run = base; }

// Puts the base back, so no setting from the lines before the fault stays in the result. `why`
// must not be empty: ok() judges by that text alone.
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
    // Goes before the trim, which drops only spaces and tabs: left on, the '\r' of a CRLF line
    // would end the value or hide a section's ']'.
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
    // Trimmed before the escapes are undone, so that a space written as an escape at either end is
    // kept.
    const std::optional<std::string> value = unescapePresetValue(trimmed(line.substr(eq + 1)), why);
    if (!value)
        return fail(key + ": " + why);
    const std::string name = m_section == "velmora" ? key : m_section + "/" + key;
    // Unknown keys count too, and a section opened a second time does not allow a key again.
    if (!m_seen.insert(name).second)
        return fail("'" + name + "' given twice");
    if (m_section != "velmora") {
        m_read.unknownKeys.push_back(name);
        return true;
    }
    const Setting* setting = settingByKey(key);
    // The setter of a text takes anything, so a control character is caught here, while its line
    // number is known.
    if (setting && setting->type == SettingType::Text && controlCharacterAt(*value))
        return fail("'" + key + "' holds a " + controlCharacterText(*value) + ", which no file name may hold");
    bool known = false;
    if (const std::optional<std::string> fault = setKey(key, *value, m_read.run, known))
        return fail(*fault);
    if (!known)
        m_read.unknownKeys.push_back(name);
    return true;
}

// Moves the result out: the reader is spent after one call.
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
        // For a last line without '\n', find() gives npos and min() the text's length; the min()
        // below then keeps the cut within the text.
        const std::size_t end = std::min(text.find('\n'), text.size());
        if (!reader.line(text.substr(0, end)))
            break;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return reader.finish();
}

} // namespace velmora
