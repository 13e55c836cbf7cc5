#pragma once

// A preset: a run's settings in a small text file, which the window saves and loads ("Save
// settings…", "Load settings…", velmora --preset) and velmora-batch runs with (--preset) or
// writes (--save-preset). The format, one reader and one writer for both programs:
//
//   # comment (also ';')
//   [velmora]
//   version=1
//   mode=tiles
//   output-dir=/home/me/tiles
//   basename=_output
//   ...
//
// Keys are velmora-batch's option names without "--"; values run to the end of the line, spaces
// around them dropped; "\\", "\n", "\r", "\t" and "\s" (a space kept at either end) are escapes.

#include "engine/run_request.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmora {

inline constexpr int kPresetVersion = 1;

struct PresetRead
{
    RunRequest run;                       // the base given, with every key of the preset set
    std::vector<std::string> unknownKeys; // keys this version does not know, as "section/key" outside [velmora]
    std::size_t errorLine = 0;            // the line of the first fault, from 1
    std::string error;                    // the fault in words; empty when the preset was read
    bool ok() const { return error.empty(); }
};

// The preset of `run`, every setting in it. The pyramid's settings are written as a run of the
// mode uses them: off (and zoom-min 1) outside the tiles mode.
std::string presetText(const RunRequest& run);
// Reads a preset's text over `base`: a key it holds replaces the base's setting, one it lacks
// leaves it. A malformed preset gives the first fault with its line and nothing else. A UTF-8
// byte-order mark before the first line is passed over. Linear in the text, however many keys.
PresetRead readPreset(std::string_view text, const RunRequest& base);

// The same a line at a time, for a preset read from a file that way: line() for each line (its
// '\n' left off), then finish(). line() returns false once the preset is refused.
class PresetReader
{
public:
    explicit PresetReader(const RunRequest& base);
    bool line(std::string_view text);
    // Refuses the preset at `line` for a fault found outside it (a line too long to read).
    void refuse(std::size_t line, std::string why);
    PresetRead finish();

private:
    RunRequest m_base;
    PresetRead m_read;
    std::string m_section = "velmora";
    std::unordered_set<std::string> m_seen;
    std::size_t m_number = 0;
};

} // namespace velmora
