#include "cli/batch_ports.h"

#include <cstdio>

namespace velmora {

void StderrMessages::show(MessageId text, std::string_view caption, Owner, std::string_view detail)
{
    if (progress)
        progress->erase();
    std::string line;
    line.append(caption).append(": ").append(msg::text(text)).push_back('\n');
    // The end's summary is velmora-batch's last line, after any list of failures: not twice.
    if (!detail.empty() && text != MessageId::RunOver)
        line.append("  ").append(detail).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
}

bool ArgumentList::Selected(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_paths.size())
        throw ListIndexError(index);
    return true;
}

RunRequest OptionSettings::read()
{
    RunRequest r = request;
    if (list && list->cursor() < numbers.size())
        r.firstIndex = numbers[list->cursor()] - list->cursor(); // numbers rise by 1 or more
    return r;
}

} // namespace velmora
