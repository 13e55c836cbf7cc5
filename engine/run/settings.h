#pragma once

// The settings of a run, one row each (settings.cpp): its name, type, range or choices, default,
// the modes it applies to, its velmora-batch option and preset key, its help line and the window
// field it binds to. velmora-batch's options and --help, the preset reader and writer, a
// manifest's options row, the window's command line of a run and its fields, and the rules both
// programs keep all read these rows: a new setting is one row.

#include "engine/run_request.h"
#include "platform/messages.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

enum class SettingType {
    Choice, // one of `choices`, by name; the window's radio buttons or combo box, by place
    Text,   // any text; a file name or folder, so no control character
    Number, // a whole number; the window's text that is not one counts as 1 (wholeNumber())
    Flag,   // on or off: true or false in a preset, a check box in the window
};

// Whether the options row of a manifest or the window's command line writes a setting.
enum class Written {
    Never,
    Always,
    NotDefault, // only when it differs from the default
};

constexpr unsigned modeBit(RunMode mode) { return 1u << static_cast<unsigned>(mode); }
// Every mode, those added later too.
inline constexpr unsigned kEveryMode = ~0u;

struct Setting
{
    std::string_view key;    // the preset key, and the option with "--" unless `option` names one
    std::string_view option; // velmora-batch's option when it is not "--" + key
    SettingType type;
    std::span<const char* const> choices; // a Choice's names, in the order of its enumerators
    std::int32_t min, max;                // a Number's range, checked where a mode uses it
    unsigned modes;                       // modeBit()s of the modes that use it; elsewhere it is ignored
    // The option's value as --help shows it; empty for a flag.
    std::string_view value;
    // --help's lines for the option; lines after the first are indented under it.
    std::string_view help;
    // A flag's option sets the setting to this (--no-log: false).
    bool optionSets;
    // velmora-batch: given, the run's settings come from the command line (so --rerun and
    // --verify refuse it); given with --rerun, it confirms the manifest's instead.
    bool counts, confirms;
    Written recorded, copied; // in a manifest's options row, on the window's command line
    // Outside its modes a preset, a manifest and the command line write its default.
    bool defaultOutsideModes;
    // The window's control, by object name: a QLineEdit for a Text or Number, a QCheckBox for a
    // Flag, a QComboBox for a Choice; empty for a setting the window has no field for, or for a
    // Choice made of radio buttons, which `buttons` names in the order of its choices.
    std::string_view field;
    std::span<const char* const> buttons;
    // The window's box when the rules refuse the value.
    std::optional<MessageId> refusal;

    // Access to the request's field, as text: a Number in decimal, a Flag "true" or "false", a
    // Choice its name.
    std::string (*get)(const RunRequest&);
    // Sets it from a text that get() could give; false for any other.
    bool (*set)(RunRequest&, std::string_view);

    std::string optionName() const { return option.empty() ? "--" + std::string(key) : std::string(option); }
    bool appliesTo(RunMode mode) const { return (modes & modeBit(mode)) != 0; }
};

// Every setting, in the order --help, presets and the command line list them.
std::span<const Setting> settingRows();
// The row of a preset key or an option; nullptr for none.
const Setting* settingByKey(std::string_view key);
const Setting* settingByOption(std::string_view option);

// Sets `setting` from a text as velmora-batch and presets take it: strictly, a number whole and in
// 32 bits, a flag true or false, a choice by its name. The fault in words, naming the setting as
// `name` (an option's as "option '--name'" when `asOption`), or nothing.
std::optional<std::string> readSetting(const Setting& setting, std::string_view text, RunRequest& run,
                                       std::string_view name, bool asOption);

// Sets `setting` from the window's field: a Number's text that is not a whole number counts as 1,
// as every field reads (wholeNumber()); a Flag or Choice comes as get() gives it.
void setFromField(const Setting& setting, std::string_view text, RunRequest& run);

// A value the rules refuse: the setting, and why in velmora-batch's words.
struct SettingRefusal
{
    const Setting* setting;
    std::string why;
};

// The rules a run's settings keep, in the window and velmora-batch alike, checked once before any
// input: a setting is checked only where the run's mode uses it, and ignored elsewhere. The first
// setting refused, in the order of the rows, or nothing.
std::optional<SettingRefusal> checkSettings(const RunRequest& run);

// The value a preset, a manifest or the command line writes: the default outside the setting's
// modes when it asks for that.
std::string writtenValue(const Setting& setting, const RunRequest& run);

// The options of velmora-batch that run as `run` asks, as the window's command line of a run
// (`forManifest` false) or a manifest's options row (true) writes them. Numbers as read; the
// output folder as given, left out when empty.
std::vector<std::string> settingArguments(const RunRequest& run, bool forManifest);

} // namespace velmora
