#pragma once

// What a run makes, as data: one entry per output, in the order the run writes them. An
// operation lists what one input makes; the run lists what it makes once (the histogram's
// report, velmora-batch's graph, table and statistics). The run writes by these entries, the
// plan tells them, the existing-outputs rule decides on them: none of these spell a name again.

#include "platform/messages.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

enum class OutputKind {
    Image,         // the grayscale or reduced picture of an input
    Tile,          // one tile of an input's pyramid
    TileIndex,     // beside a pyramid: every tile's place in the picture
    Descriptor,    // beside a pyramid: what it is, for other programs
    ViewerPage,    // beside a pyramid: a page that shows it
    ViewerLibrary, // once per output folder: what every viewer page there loads
    Report,        // once per run: the histogram's _histgram.txt
    Graph,         // once per run: velmora-batch --graph
    Table,         // once per run: velmora-batch --table
    Stats,         // once per run: velmora-batch --stats
};

// How often an output is made: for each input, once in each output folder, once a run.
enum class OutputScope { Input, Folder, Run };

struct OutputEntry
{
    OutputEntry() = default;
    OutputEntry(OutputKind k, std::string p) : kind(k), path(std::move(p)) { }

    OutputKind kind = OutputKind::Image;
    std::string path;                                   // as the run names it
    std::optional<std::uint64_t> size;                  // nothing where only the work can tell (the report, the graph)
    MessageId cannotOpen = MessageId::CannotOpenOutput; // shown when its file cannot be made
    std::string_view about;                             // follows the path where that text names another output
    OutputScope scope = OutputScope::Input;
    // A setting that refuses the output before any file is touched (a reduction's factor below 1).
    std::optional<MessageId> refusal;
    // Written to standard output ("-"), not to a file: no name to plan or to keep.
    bool toStdout = false;
};

// Receives the entries of a listing, and for a pyramid what it covers of its input.
struct OutputSink
{
    virtual ~OutputSink() = default;
    // False: the listing of this input's outputs stops here (the run would stop there too).
    virtual bool output(const OutputEntry& entry) = 0;
    // One level of a pyramid: its tiles across and down.
    virtual void level(std::size_t, std::size_t, std::size_t) { }
    // The input's columns at the right and rows at the top that no tile covers.
    virtual void margin(std::int32_t, std::int32_t) { }
};

} // namespace velmora
