#pragma once

#include "engine/input/input_job.h"
#include "engine/ops/operation.h"
#include "engine/output/names.h"
#include "engine/run_request.h"
#include "engine/working_state.h"

#include <memory>

namespace velmora {

// The files that explain one input's pyramid to other programs, under `index` and `viewer`: the
// tile index, the descriptor, the viewer page and, once per output folder and run, the viewer's
// library (engine/pyramid_index.h, engine/viewer_page.h). Made before the first tile, it takes
// the source's SHA-256 on a thread of its own while the tiles are written; after the last tile,
// write() writes the files as outputs of the input: under temporary names, renamed whole, told
// to the record, their failures shown like a tile's.
class PyramidFiles
{
public:
    PyramidFiles(const RunRequest& request, const InputJob& job, RunContext& ctx, const TileGrid& grid);
    ~PyramidFiles();
    PyramidFiles(const PyramidFiles&) = delete;
    PyramidFiles& operator=(const PyramidFiles&) = delete;

    // False after a stop or a failure (shown).
    bool write();

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// One tile of an input's pyramid, its prefix holding its folder: "out/_output0_".
OutputEntry tileEntry(std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y);
// Beside the tiles of `input`, as PyramidFiles writes them: the index, the descriptor, the
// viewer page and the viewer's library, with their sizes.
void ListPyramidFiles(const RunRequest& request, const InputFacts& input, const TileGrid& grid, OutputSink& sink);

// The bytes of the tile index of `grid` under `prefix` (no folder), as PyramidFiles writes it.
std::uint64_t tileIndexSize(const TileGrid& grid, std::int32_t sourceHeight, std::string_view prefix);

} // namespace velmora
