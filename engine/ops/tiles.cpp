#include "engine/input/bmp_layout.h"
#include "engine/input/input_rows.h"
#include "engine/ops/operations.h"
#include "engine/ops/pyramid_files.h"
#include "engine/ops/reduce.h"
#include "engine/output/names.h"
#include "engine/output/output_file.h"
#include "engine/threads/band_share.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace velmora {

namespace {

    using Grid = TileGrid;

    // The input rows a level is working on, read from the file as it moves down the picture: a
    // few megabytes of rows, or as many as the level needs at once where that is more. So the
    // memory a pyramid takes is bounded by its tiles' rows, not by the picture's.
    class RowWindow
    {
    public:
        static constexpr std::size_t kWindowBytes = std::size_t(4) << 20;

        // `needed`: the most rows held at once; `total`: the rows any tile covers.
        // `buffer` holds the rows: grown, never shrunk, so that the thread's next level or input
        // finds its pages there.
        RowWindow(InputRows& rows, std::size_t needed, std::size_t total, Bytes& buffer)
            : m_rows(rows)
            , m_total(total)
            , m_capacity(std::min(total, std::max(needed, kWindowBytes / std::max<std::size_t>(1, rows.stride()))))
            , m_buffer(buffer)
        {
            if (m_buffer.size() < m_capacity * rows.stride())
                m_buffer.resize(m_capacity * rows.stride());
        }

        // Makes rows [first, last) held, reading on as far as the window reaches. Rows are asked
        // for going down the picture; a level that starts again from the top starts afresh.
        // False after a failed read.
        bool hold(std::size_t first, std::size_t last)
        {
            if (first >= m_first && last <= m_first + m_count)
                return true;
            const std::size_t stride = m_rows.stride();
            std::size_t kept = 0;
            if (first >= m_first && first < m_first + m_count) {
                kept = m_first + m_count - first;
                std::memmove(m_buffer.data(), m_buffer.data() + (first - m_first) * stride, kept * stride);
            }
            m_first = first;
            m_count = kept;
            const std::size_t more = std::min(m_total, first + m_capacity) - (first + kept);
            if (!m_rows.readInto(first + kept, more, m_buffer.data() + kept * stride))
                return false;
            m_count += more;
            return true;
        }
        const std::uint8_t* row(std::size_t r) const { return m_buffer.data() + (r - m_first) * m_rows.stride(); }
        std::size_t stride() const { return m_rows.stride(); }

    private:
        InputRows& m_rows;
        std::size_t m_total, m_capacity;
        Bytes& m_buffer;
        std::size_t m_first = 0, m_count = 0;
    };

    // Writes the tiles of the pyramid in the order level, row, column, every tile the moment
    // its pixels are known. All tiles share one header: the input's, with the base tile's size.
    class TileWriter
    {
    public:
        TileWriter(RunContext& ctx, std::string prefix, std::span<const std::uint8_t> header, const Grid& grid,
                   ExistingOutputs existing)
            : m_ctx(ctx)
            , m_prefix(std::move(prefix))
            , m_existing(existing)
            , m_grid(grid)
            , m_tileStride(rowStride(grid.cropX))
            , m_file(static_cast<std::size_t>(gray8Length(header.size(), grid.cropX, grid.cropY)))
        {
            m_body = startGray8Output(header, grid.cropX, grid.cropY, m_file);
            std::memset(m_body, 255, m_file.size() - header.size());
        }

        std::size_t tileStride() const { return m_tileStride; }
        std::size_t bodyLength() const { return m_grid.cropY * m_tileStride; }

        // Level 1 is a plain cut: tile row y's bodies, one after the other, straight from the
        // input's rows.
        bool makeLevelOne(RowWindow& window, const BandShare::Emit& emit) const
        {
            Bytes bodies(m_grid.across * bodyLength(), 255);
            for (std::size_t y = 0; y < m_grid.down; ++y) {
                if (!window.hold(y * m_grid.cropY, (y + 1) * m_grid.cropY))
                    return false;
                for (std::size_t x = 0; x < m_grid.across; ++x) {
                    const std::uint8_t* src = window.row(y * m_grid.cropY) + x * m_grid.cropX;
                    std::uint8_t* body = bodies.data() + x * bodyLength();
                    for (std::size_t q = 0; q < m_grid.cropY; ++q)
                        std::memcpy(body + q * m_tileStride, src + q * window.stride(), m_grid.cropX);
                }
                if (!emit(bodies))
                    return false;
            }
            return true;
        }

        // The tiles of row y from their bodies, laid one after the other in `bodies`.
        bool writeRow(std::size_t level, std::size_t y, const std::uint8_t* bodies, std::size_t count)
        {
            for (std::size_t x = 0; x < count; ++x) {
                std::memcpy(m_body, bodies + x * bodyLength(), bodyLength());
                if (!write(level, x, y))
                    return false;
            }
            return true;
        }

    private:
        bool write(std::size_t level, std::size_t x, std::size_t y)
        {
            // A stop ends the pyramid here, between two tiles: this one's file is never created.
            if (!m_ctx.advance())
                return false;
            if (OutputFile file(m_ctx, tileEntry(m_prefix, level, x, y), m_existing); !file.kept()) {
                if (!file.write(m_file) || !file.commit())
                    return false;
            }
            ++m_ctx.where.tiles;
            return true;
        }

        RunContext& m_ctx;
        std::string m_prefix;
        ExistingOutputs m_existing;
        Grid m_grid;
        std::size_t m_tileStride;
        Bytes m_file;
        std::uint8_t* m_body = nullptr;
    };

    // One level n ≥ 2 of the pyramid. A tile pixel is the mean of an n × n block whose rows
    // start at cropY·y + n·q, for every tile row y and tile pixel row q. Those starts are taken
    // in increasing order: the column sums of the n rows from each start slide down from the
    // previous start (or are summed afresh when that is shorter), and a prefix sum along the
    // row gives every block sum in one subtraction. So each input row is visited at most twice
    // per level, whatever n is, and a tile costs the same at every level.
    class Level
    {
    public:
        Level(const Grid& grid, std::size_t n, const TileWriter& writer, RowWindow& window)
            : m_grid(grid)
            , m_window(window)
            , m_n(n)
            , m_writer(writer)
            , m_mean(std::uint64_t(n) * n)
            , m_width(grid.cropX * grid.across)
            , m_tilesAcross(grid.across - n + 1)
            , m_tilesDown(grid.down - n + 1)
            , m_column(m_width)
            , m_prefix(m_width + 1)
        {
            // Tile row y is being filled from its first start, cropY·y, to its last,
            // cropY·y + n·(cropY − 1); row y + n starts only after that, so n bands suffice.
            const std::size_t bands = std::min(n, m_tilesDown);
            m_bands.assign(bands, Bytes(m_tilesAcross * writer.bodyLength(), 255));
        }

        // Emits the level's rows of tiles in order, each as its tiles' bodies one after the other.
        bool make(const BandShare::Emit& emit)
        {
            struct Start
            {
                std::size_t row, y, q;
            };
            std::vector<Start> starts;
            starts.reserve(m_tilesDown * m_grid.cropY);
            for (std::size_t y = 0; y < m_tilesDown; ++y)
                for (std::size_t q = 0; q < m_grid.cropY; ++q)
                    starts.push_back({ m_grid.cropY * y + m_n * q, y, q });
            std::stable_sort(starts.begin(), starts.end(),
                             [](const Start& a, const Start& b) { return a.row < b.row; });

            bool summed = false;
            std::size_t at = 0; // the first row of the current column sums
            for (const Start& s : starts) {
                if (!summed || s.row != at) {
                    if (!moveSums(summed, at, s.row))
                        return false;
                    summed = true;
                    at = s.row;
                }
                emitRow(s.y, s.q);
                if (s.q + 1 == m_grid.cropY && !emit(m_bands[s.y % m_bands.size()]))
                    return false;
            }
            return true;
        }

    private:
        const std::uint8_t* row(std::size_t r) const { return m_window.row(r); }

        // False after a failed read of the input.
        bool moveSums(bool summed, std::size_t from, std::size_t to)
        {
            std::uint32_t* col = m_column.data();
            if (summed && 2 * (to - from) < m_n) {
                if (!m_window.hold(from, to + m_n))
                    return false;
                for (std::size_t r = from; r < to; ++r) {
                    const std::uint8_t* out = row(r);
                    const std::uint8_t* in = row(r + m_n);
                    for (std::size_t c = 0; c < m_width; ++c)
                        col[c] = col[c] - out[c] + in[c];
                }
            } else {
                if (!m_window.hold(to, to + m_n))
                    return false;
                std::fill(m_column.begin(), m_column.end(), 0u);
                for (std::size_t r = to; r < to + m_n; ++r) {
                    const std::uint8_t* in = row(r);
                    for (std::size_t c = 0; c < m_width; ++c)
                        col[c] += in[c];
                }
            }
            std::uint64_t sum = 0;
            m_prefix[0] = 0;
            for (std::size_t c = 0; c < m_width; ++c)
                m_prefix[c + 1] = sum += col[c];
            return true;
        }

        void emitRow(std::size_t y, std::size_t q)
        {
            std::uint8_t* dst = m_bands[y % m_bands.size()].data() + q * m_writer.tileStride();
            const std::uint64_t* p = m_prefix.data();
            for (std::size_t x = 0; x < m_tilesAcross; ++x, dst += m_writer.bodyLength()) {
                const std::uint64_t* block = p + x * m_grid.cropX;
                for (std::size_t i = 0; i < m_grid.cropX; ++i, block += m_n)
                    dst[i] = m_mean(block[m_n] - block[0]);
            }
        }

        const Grid& m_grid;
        RowWindow& m_window;
        std::size_t m_n;
        const TileWriter& m_writer;
        BlockMean m_mean;
        std::size_t m_width; // the columns any tile covers
        std::size_t m_tilesAcross, m_tilesDown;
        std::vector<std::uint32_t> m_column; // at most 255 × n per column: 32 bits hold it
        std::vector<std::uint64_t> m_prefix;
        std::vector<Bytes> m_bands; // tile row y fills band y mod n
    };

} // namespace

void ListCropTiles(const RunRequest& request, const InputFacts& input, OutputSink& sink)
{
    const std::optional<TileGrid> grid = tileGrid(request, input.width, input.height);
    if (!grid) {
        sink.margin(input.width, input.height);
        return;
    }
    sink.margin(grid->marginColumns, grid->marginRows);
    for (std::size_t n = grid->zoomMin; n <= grid->levels; ++n)
        sink.level(n, grid->columnsAt(n), grid->rowsAt(n));
    const std::uint64_t size = tileSize(input.headerBytes, *grid);
    const std::string prefix = tilePrefix(request, input.number, input.path);
    // In the order TileWriter writes them; a million tiles are visited, never held.
    for (std::size_t n = grid->zoomMin; n <= grid->levels; ++n) {
        for (std::size_t y = 0; y < grid->rowsAt(n); ++y) {
            for (std::size_t x = 0; x < grid->columnsAt(n); ++x) {
                OutputEntry tile = tileEntry(prefix, n, x, y);
                tile.size = size;
                if (!sink.output(tile))
                    return;
            }
        }
    }
    if (request.index)
        ListPyramidFiles(request, input, *grid, sink);
}

bool WriteCropTiles(const RunRequest& request, const InputJob& job, RunContext& ctx, InputRows& rows)
{
    // A tile of no pixels, like one larger than the image, makes no grid: nothing to write.
    const std::optional<TileGrid> grid = tileGrid(request, job.width, job.height);
    if (!grid)
        return true;

    const std::size_t levels = grid->levels;
    ctx.where.tiles = 0;
    ctx.where.tilesTotal = grid->tiles();
    std::optional<PyramidFiles> files;
    if (request.index)
        files.emplace(request, job, ctx, *grid);
    TileWriter writer(ctx, tilePrefix(request, job.number, job.path), job.header.first(dataOffset(job.header)), *grid,
                      request.existing);
    // Levels below zoomMin are left out; each level is computed from the input alone, so every
    // level written is the full run's, tile for tile. Levels are made on the threads the output
    // may share, each level's rows of tiles in order on one, and written here in order.
    std::vector<std::size_t> written;
    if (grid->zoomMin <= 1)
        written.push_back(1);
    for (std::size_t n = std::max<std::size_t>(2, grid->zoomMin); n <= levels; ++n)
        written.push_back(n);
    const std::size_t covered = grid->down * grid->cropY;
    const auto make = [&](std::size_t sequence, InputRows& from, const BandShare::Emit& emit) {
        // CheckInput has seen every row inside the input; a file cut since fails a read.
        RowWindow window(from, std::max(grid->cropY, 2 * levels), covered, from.buffers().window);
        const std::size_t n = written[sequence];
        if (n == 1)
            return writer.makeLevelOne(window, emit);
        return Level(*grid, n, writer, window).make(emit);
    };
    const auto put = [&](std::size_t sequence, std::size_t y, std::span<const std::uint8_t> bodies) {
        return writer.writeRow(written[sequence], y, bodies.data(), bodies.size() / writer.bodyLength());
    };
    if (!makeSequences(ctx.bands, written.size(), std::uint64_t(covered) * rows.stride(), rows, make, put))
        return false;
    return !files || files->write();
}

} // namespace velmora
