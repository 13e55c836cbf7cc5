/*
 * Turns a run's progress into one line of text and writes it to a stream, redrawn in place or
 * appended as log lines. Calls that come too early are dropped; the others measure the width,
 * build the text and flush it. A flag remembers whether a drawn line is still on screen, so
 * erasing writes nothing when there is none.
 */
#include "cli/terminal_progress.h"

#include <algorithm>
#include <sys/ioctl.h>
#include <unistd.h>

namespace velmora {

namespace {

    std::string clock(double seconds)
    {
        // Fractions are dropped: 59.9 gives "0:59", and 3725 gives "1:02:05".
        const long s = static_cast<long>(seconds);
        char text[32];
        if (s >= 3600)
            std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
        else
            std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
        return text;
    }

} // namespace

TerminalProgress::TerminalProgress(std::FILE* out, bool inPlace) : m_out(out), m_inPlace(inPlace) { }

void TerminalProgress::advance(const RunProgress& where)
{
    // Before the first input is in hand there is nothing to say yet.
    if (where.name.empty())
        return;
    const Clock::time_point now = Clock::now();
    if (now < m_next)
        return;
    // Counted from now, not from the last due time, so a long pause is not followed by a burst of
    // lines.
    m_next = now + (m_inPlace ? std::chrono::milliseconds(100) : std::chrono::milliseconds(1000));
    const double elapsed = std::chrono::duration<double>(now - m_start).count();
    const std::size_t width = m_inPlace ? terminalWidth(::fileno(m_out)) : 200;
    // One column is left free: a line that fills the last one makes some terminals wrap.
    const std::string line = format(where, elapsed, width > 1 ? width - 1 : width);
    // The new line may be shorter than the last, so the rest of the row is cleared after it.
    if (m_inPlace)
        std::fprintf(m_out, "\r%s\033[K", line.c_str());
    else
        std::fprintf(m_out, "%s\n", line.c_str());
    std::fflush(m_out);
    m_drawn = m_inPlace;
}

void TerminalProgress::erase()
{
    if (!m_drawn)
        return;
    std::fputs("\r\033[K", m_out);
    std::fflush(m_out);
    m_drawn = false;
}

std::string TerminalProgress::format(const RunProgress& where, double elapsed, std::size_t width)
{
    const double share = where.share();
    std::string line =
        "[" + std::to_string(where.input + (where.name.empty() ? 0 : 1)) + "/" + std::to_string(where.inputs) + "]";
    if (where.tilesTotal > 0)
        line += " tiles " + std::to_string(where.tiles) + "/" + std::to_string(where.tilesTotal);
    if (where.skipped > 0)
        line += " skipped " + std::to_string(where.skipped);
    line += " " + std::to_string(static_cast<int>(share * 100)) + "% " + clock(elapsed);
    // The wait for a share above 0.01 also keeps the division from zero. A quarter done after 30
    // seconds gives 30 * 0.75 / 0.25 = 90, shown as "1:30 left".
    if (share > 0.01 && elapsed >= 1)
        line += ", " + clock(elapsed * (1 - share) / share) + " left";
    const std::size_t slash = where.name.find_last_of('/');
    std::string_view name = where.name;
    if (slash != std::string_view::npos)
        name.remove_prefix(slash + 1);
    // Room for a space and one more column is required, or the unsigned subtraction below could
    // wrap.
    if (name.empty() || line.size() + 2 > width)
        return line.substr(0, width);
    // Counted in bytes: with room 10, a 14-byte name loses 5, and the ellipsis takes the tenth
    // column.
    const std::size_t room = width - line.size() - 1;
    if (name.size() > room) {
        // Cut at the front, the end of a name tells files apart, and never inside a character.
        name.remove_prefix(name.size() - room + 1);
        while (!name.empty() && (static_cast<unsigned char>(name.front()) & 0xC0) == 0x80)
            name.remove_prefix(1);
        return line + " …" + std::string(name);
    }
    return line + " " + std::string(name);
}

std::size_t terminalWidth(int fd)
{
    struct winsize size = {};
    if (::ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

} // namespace velmora
