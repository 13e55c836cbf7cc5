#pragma once

// velmora-batch's side of the engine's ports: messages on stderr, the FILEs as the selection,
// the options as fixed settings.

#include "cli/terminal_progress.h"
#include "engine/ports.h"
#include "engine/run_request.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// Every message is one line `CAPTION: TEXT`, its detail indented on the next.
struct StderrMessages : MessagePort
{
    TerminalProgress* progress = nullptr; // its line is cleared before a message

    using MessagePort::show;
    void show(MessageId text, std::string_view caption, Owner, std::string_view detail) override;
};

// Every FILE is selected, in the order given; the cursor is only ever moved onto a file.
class ArgumentList : public FileListPort
{
public:
    explicit ArgumentList(std::vector<std::string> paths) : m_paths(std::move(paths)) { }
    int SelCount() override { return static_cast<int>(m_paths.size()); }
    bool Selected(int index) override;
    void setItemIndex(int index) override { m_cursor = index; }
    std::size_t cursor() const { return static_cast<std::size_t>(m_cursor); }
    std::string FileName() override { return m_paths.at(static_cast<std::size_t>(m_cursor)); }
    std::vector<std::string> selectedPaths() override { return m_paths; }

private:
    std::vector<std::string> m_paths;
    int m_cursor = 0;
};

// The options, the same at every read. With --rerun, each input keeps its own number, by its
// place in the list: the run numbers the inputs in hand from firstIndex on, so firstIndex is
// set to make the one in hand come out.
struct OptionSettings : SettingsPort
{
    RunRequest request;
    std::vector<std::uint64_t> numbers; // empty but for a rerun
    const ArgumentList* list = nullptr;
    RunRequest read() override;
};

} // namespace velmora
