#pragma once

#include "engine/ports.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace velmora {

// velmora-batch's progress: one line on a terminal, redrawn in place at most ten times a second;
// for a log (not a terminal, --progress), a line of its own every second.
class TerminalProgress : public ProgressPort
{
public:
    TerminalProgress(std::FILE* out, bool inPlace);

    void advance(const RunProgress& where) override;
    // Clears the line drawn in place, so that a message or the shell's prompt starts clean.
    void erase();

    // The line for `where` after `elapsed` seconds, at most `width` columns: the file name is cut
    // from its start to fit.
    static std::string format(const RunProgress& where, double elapsed, std::size_t width);

private:
    using Clock = std::chrono::steady_clock;
    std::FILE* m_out;
    bool m_inPlace;
    bool m_drawn = false;
    Clock::time_point m_start = Clock::now();
    Clock::time_point m_next = m_start;
};

// The columns of the terminal on `fd`, or 80 when it does not say.
std::size_t terminalWidth(int fd);

} // namespace velmora
