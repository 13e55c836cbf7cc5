#include "engine/ops/pyramid_files.h"

#include "engine/output/output_file.h"
#include "engine/output/pyramid_index.h"
#include "engine/output/viewer_page.h"
#include "engine/threads/worker.h"
#include "platform/messages.h"
#include "platform/sha256.h"

#include <algorithm>
#include <atomic>
#include <memory>

namespace velmora {

namespace {
    // The index goes to its file in pieces of about this much: its rows are never all in memory.
    constexpr std::size_t kIndexPiece = std::size_t(1) << 20;

    std::span<const std::uint8_t> bytesOf(std::string_view text)
    {
        return { reinterpret_cast<const std::uint8_t*>(text.data()), text.size() };
    }

    std::string nameOf(std::string_view path) { return std::string(path.substr(path.find_last_of('/') + 1)); }

    // Calls `piece` with the index's text a piece at a time, in writing order; stops when it
    // returns false.
    template <class Piece>
    bool forIndexPieces(const TileGrid& grid, std::int32_t sourceHeight, std::string_view prefix, Piece&& piece)
    {
        const TileIndexRows rows(grid, sourceHeight, prefix);
        std::string text(kTileIndexHeader);
        text.reserve(kIndexPiece + 256);
        for (std::size_t n = grid.zoomMin; n <= grid.levels; ++n) {
            for (std::size_t y = 0; y < grid.rowsAt(n); ++y) {
                for (std::size_t x = 0; x < grid.columnsAt(n); ++x) {
                    rows.append(text, n, x, y);
                    if (text.size() >= kIndexPiece) {
                        if (!piece(std::string_view(text)))
                            return false;
                        text.clear();
                    }
                }
            }
        }
        return piece(std::string_view(text));
    }

    // The output `entry` holding `data`, or the file there kept under ExistingOutputs::Skip.
    bool writeOutput(RunContext& ctx, ExistingOutputs existing, const OutputEntry& entry,
                     std::span<const std::uint8_t> data)
    {
        if (!ctx.advance())
            return false;
        OutputFile file(ctx, entry, existing);
        return file.kept() || (file.write(data) && file.commit());
    }

    // The files beside a pyramid, each under the tiles' prefix (no folder) in the output folder;
    // the library once in that folder.
    OutputEntry pyramidEntry(OutputKind kind, const RunRequest& request, std::string_view prefix)
    {
        OutputEntry entry{ kind, {} };
        entry.cannotOpen = MessageId::CannotOpenTile;
        switch (kind) {
        case OutputKind::TileIndex:
            entry.path = joinOutputPath(request.outputDir, tileIndexName(prefix));
            break;
        case OutputKind::Descriptor:
            entry.path = joinOutputPath(request.outputDir, descriptorName(prefix));
            break;
        case OutputKind::ViewerPage:
            entry.path = joinOutputPath(request.outputDir, viewerPageName(prefix));
            break;
        default:
            entry.path = viewerLibraryPath(request);
            entry.scope = OutputScope::Folder;
            break;
        }
        return entry;
    }

    // One library serves every page of the folder: written with the first page there in a run.
    bool writeViewerLibrary(RunContext& ctx, const RunRequest& request)
    {
        std::vector<std::string>& folders = ctx.viewerFolders;
        if (std::find(folders.begin(), folders.end(), request.outputDir) != folders.end())
            return true;
        folders.push_back(request.outputDir);
        return writeOutput(ctx, request.existing, pyramidEntry(OutputKind::ViewerLibrary, request, {}),
                           viewerLibrary());
    }

} // namespace

struct PyramidFiles::State
{
    const RunRequest& request;
    const InputJob& job;
    RunContext& ctx;
    TileGrid grid;
    std::string prefix; // the tiles' prefix without the folder: "_output0_"
    std::uint64_t bytes = 0;
    std::string sha256;
    std::atomic<bool> cancelled{ false }; // the pyramid ended early: its descriptor is not written
    bool hashable = false;                // its size is known: the descriptor holds its SHA-256
    std::unique_ptr<Worker> hasher;

    State(const RunRequest& r, const InputJob& j, RunContext& c, const TileGrid& g)
        : request(r)
        , job(j)
        , ctx(c)
        , grid(g)
        , prefix(tileNamePrefix(r, j.number, j.path))
    {
    }

    OutputEntry entry(OutputKind kind) const { return pyramidEntry(kind, request, prefix); }

    bool writeWhole(OutputKind kind, std::span<const std::uint8_t> data)
    {
        return writeOutput(ctx, request.existing, entry(kind), data);
    }

    // The source's SHA-256 into sha256, read a piece at a time, so that a run stopped among the
    // tiles does not wait for the whole of a large input to be hashed. Left empty (the
    // descriptor's sha256 null) when a read fails.
    void hash()
    {
        Sha256 sha;
        Bytes piece(std::size_t(1) << 20);
        for (std::uint64_t at = 0; at < bytes; at += piece.size()) {
            if (cancelled.load(std::memory_order_relaxed))
                return;
            piece.resize(static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), bytes - at)));
            if (!ctx.files.readAt(*job.file, at, piece))
                return;
            sha.add(piece);
        }
        sha256 = sha.hex();
    }
};

PyramidFiles::PyramidFiles(const RunRequest& request, const InputJob& job, RunContext& ctx, const TileGrid& grid)
    : m_state(std::make_unique<State>(request, job, ctx, grid))
{
    State& s = *m_state;
    if (!job.file)
        return;
    const FileResult<std::uint64_t> size = ctx.files.size(*job.file);
    if (!size)
        return; // the descriptor's sha256 is null
    s.bytes = *size;
    s.hashable = true;
    // A second reader of the input's file, at its own offsets: a core the run's budget has free
    // hashes it while the tiles are written, so the descriptor costs the run no pass of its own.
    // Without one it is hashed where the descriptor needs it, after the last tile.
    if (ctx.threads && (s.hasher = Worker::start(*ctx.threads)))
        s.hasher->post([&s] { s.hash(); });
}

PyramidFiles::~PyramidFiles()
{
    // The hashing thread reads the input's file: it ends before the run closes it.
    m_state->cancelled = true;
    if (m_state->hasher)
        m_state->hasher->wait();
}

bool PyramidFiles::write()
{
    State& s = *m_state;
    if (!s.ctx.advance())
        return false;
    if (OutputFile file(s.ctx, s.entry(OutputKind::TileIndex), s.request.existing); !file.kept()) {
        if (!file)
            return false;
        if (!forIndexPieces(s.grid, s.job.height, s.prefix,
                            [&](std::string_view piece) { return file.write(bytesOf(piece)); })
            || !file.commit())
            return false;
    }
    if (s.hasher)
        s.hasher->wait();
    else if (s.hashable)
        s.hash();
    PyramidSource source;
    source.file = s.job.path;
    source.width = s.job.width;
    source.height = s.job.height;
    source.bytes = s.bytes;
    source.sha256 = s.sha256;
    source.topDown = s.job.topDown;
    const std::string descriptor = pyramidDescriptor(s.grid, source, { s.prefix, s.request.viewer });
    if (!s.writeWhole(OutputKind::Descriptor, bytesOf(descriptor)))
        return false;
    if (!s.request.viewer)
        return true;
    if (!s.writeWhole(OutputKind::ViewerPage, bytesOf(viewerPage(descriptor, nameOf(s.job.path)))))
        return false;
    // Whether an input ahead of its turn writes the library depends on the inputs before it.
    return s.ctx.inTurn([request = s.request](RunContext& run) { return writeViewerLibrary(run, request); });
}

OutputEntry tileEntry(std::string_view prefix, std::size_t zoom, std::size_t x, std::size_t y)
{
    OutputEntry entry{ OutputKind::Tile, tilePath(prefix, zoom, x, y) };
    entry.cannotOpen = MessageId::CannotOpenTile;
    return entry;
}

void ListPyramidFiles(const RunRequest& request, const InputFacts& input, const TileGrid& grid, OutputSink& sink)
{
    const std::string prefix = tileNamePrefix(request, input.number, input.path);
    OutputEntry index = pyramidEntry(OutputKind::TileIndex, request, prefix);
    index.size = tileIndexSize(grid, input.height, prefix);
    if (!sink.output(index))
        return;
    // A SHA-256 is 64 digits whatever it is: the size is known before it.
    PyramidSource source{ input.path, input.width, input.height, input.fileSize, std::string(64, '0') };
    source.topDown = input.topDown;
    const std::string descriptor = pyramidDescriptor(grid, source, { prefix, request.viewer });
    OutputEntry described = pyramidEntry(OutputKind::Descriptor, request, prefix);
    described.size = descriptor.size();
    if (!sink.output(described) || !request.viewer)
        return;
    OutputEntry page = pyramidEntry(OutputKind::ViewerPage, request, prefix);
    page.size = viewerPage(descriptor, nameOf(input.path)).size();
    if (!sink.output(page))
        return;
    OutputEntry library = pyramidEntry(OutputKind::ViewerLibrary, request, prefix);
    library.size = viewerLibrary().size();
    sink.output(library);
}

std::uint64_t tileIndexSize(const TileGrid& grid, std::int32_t sourceHeight, std::string_view prefix)
{
    std::uint64_t size = 0;
    forIndexPieces(grid, sourceHeight, prefix, [&](std::string_view piece) {
        size += piece.size();
        return true;
    });
    return size;
}

} // namespace velmora
