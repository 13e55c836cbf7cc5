#include "engine/run/plan.h"

#include "engine/input/bmp_decode.h"
#include "engine/input/bmp_layout.h"
#include "engine/input/check_input.h"
#include "engine/ops/histogram.h"
#include "engine/ops/operations.h"
#include "engine/ops/pyramid_files.h"
#include "engine/output/names.h"
#include "engine/output/pyramid_index.h"
#include "engine/output/viewer_page.h"
#include "engine/run/batch_run.h"
#include "platform/messages.h"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

    // Enough of a file for every check the run makes on its header.
    inline constexpr std::size_t kPlanHead = 4096;
    inline constexpr std::size_t kBitCountAt = 28;

    // Keeps what the run's checks would show instead of showing it.
    struct KeptMessages : MessagePort
    {
        std::optional<PlannedMessage> last;
        using MessagePort::show;
        void show(MessageId text, std::string_view caption, Owner, std::string_view detail) override
        {
            last = PlannedMessage{ std::string(caption), msg::text(text), std::string(detail) };
        }
    };

    struct FixedSettings : SettingsPort
    {
        RunSettings settings;
        RunSettings read() override { return settings; }
    };

    std::uint64_t blocksOf(std::uint64_t size, std::uint64_t blockSize)
    {
        return (size + blockSize - 1) / blockSize * blockSize;
    }

    class Planner
    {
    public:
        Planner(const PlanRequest& request, FilePort& files, FolderSurvey& folders, PlanSink& sink)
            : m_request(request)
            , m_run(request.run)
            , m_files(files)
            , m_folders(folders)
            , m_sink(sink)
        {
            m_totals.folder = m_run.outputDir.empty() ? "." : m_run.outputDir;
            m_totals.space = FolderSurvey::space(m_totals.folder);
            m_blockSize = m_totals.space ? m_totals.space->blockSize : 1;
            for (const std::string& path : request.inputs)
                if (const std::optional<FileId> id = files.identify(path))
                    m_inputs.push_back(*id);
            m_fixed.settings = request.run.toSettings();
        }

        PlanTotals run()
        {
            bool ended = false;
            for (std::size_t i = 0; i < m_request.inputs.size(); ++i) {
                PlannedInput in;
                in.number = m_request.numbers.empty() ? m_run.firstIndex + i : m_request.numbers[i];
                in.path = m_request.inputs[i];
                if (ended) {
                    in.reached = false;
                    m_sink.input(in);
                    continue;
                }
                if (!planInput(in, static_cast<std::int32_t>(i))) {
                    m_totals.exitStatus = 1;
                    ended = !m_request.keepGoing || m_templateFailed;
                }
            }
            if (!ended && m_run.mode == RunMode::Histgram)
                planHistogramOutputs();
            if (m_totals.exitStatus == 0 && m_totals.count.refused > 0)
                m_totals.exitStatus = 2;
            return m_totals;
        }

    private:
        // False when the input fails: it ends the run, but under --keep-going.
        bool planInput(PlannedInput& in, std::int32_t position)
        {
            in.ends = !m_request.keepGoing;
            const auto refuse = [&](MessageId text) {
                in.accepted = false;
                in.message = { msg::text(MessageId::Confirm), msg::text(text), {} };
                m_sink.input(in);
                return false;
            };
            // The run reads the template at its first grayscale input, before the input, and
            // ends there without one, --keep-going or not.
            if (m_run.mode == RunMode::toGray && !templateHeader()) {
                m_templateFailed = true;
                in.ends = true;
                in.accepted = false;
                in.message = *m_templateMessage;
                m_sink.input(in);
                return false;
            }
            const FileHandle file = m_files.openRead(in.path);
            if (!file)
                return refuse(MessageId::CannotOpenInput);
            if (const std::optional<FileId> id = m_files.identify(file))
                m_inputs.push_back(*id);
            if (const FileResult<std::uint64_t> size = m_files.size(file))
                in.size = *size;
            if (!in.size || *in.size > std::numeric_limits<std::uint32_t>::max())
                return refuse(MessageId::ReadFailed);
            Bytes head(std::min<std::uint64_t>(*in.size, kPlanHead));
            if (!m_files.readAll(file, head))
                return refuse(MessageId::ReadFailed);
            if (const std::optional<std::uint16_t> bits = readU16le(head, kBitCountAt))
                in.bits = *bits;
            // The run's own check, told what it would show.
            KeptMessages kept;
            const std::string shown = shownPath(m_files, in.path, m_run.outputDir, m_request.startDir);
            if (!CheckInput(position, head, *in.size, m_run.mode, kept, shown)) {
                in.accepted = false;
                in.message = kept.last.value_or(PlannedMessage{});
                m_sink.input(in);
                return false;
            }
            const StoredPicture picture = storedPicture(head, *in.size);
            in.width = static_cast<std::int32_t>(picture.width);
            in.height = static_cast<std::int32_t>(picture.height);
            in.form = storedFormText(head);
            m_sink.input(in);

            m_inputCount = PlanCount{};
            switch (m_run.mode) {
            case RunMode::toGray:
                planGray(in);
                break;
            case RunMode::planeminimize:
                planReduce(in, head);
                break;
            case RunMode::Histgram:
                break;
            case RunMode::CropImg:
                planTiles(in, head);
                break;
            }
            m_sink.inputCount(in.number, m_inputCount);
            return true;
        }

        // The output rule of createOutput, told instead of done: an input of the run is refused,
        // an earlier file is replaced unless it is read-only or no file, and a name in a missing
        // or closed folder cannot be made.
        PlannedOutput fateOf(std::uint64_t input, std::string path, MessageId cannotOpenText)
        {
            PlannedOutput o;
            o.input = input;
            o.path = std::move(path);
            const NameState s = m_folders.look(o.path);
            const auto refuse = [&](const char* why, MessageId text) {
                o.fate = PlannedFate::Refused;
                o.why = why;
                o.message = { msg::text(MessageId::Confirm), msg::text(text), {} };
            };
            if (s.id && isInput(*s.id))
                refuse("input", MessageId::OutputIsInput);
            else if (s.kind == NameKind::NoFolder)
                refuse("no folder", cannotOpenText);
            else if (s.kind != NameKind::Free && m_run.existing == ExistingOutputs::Fail)
                refuse("exists", MessageId::OutputsExist);
            else if (s.id && s.kind != NameKind::Other && m_run.existing == ExistingOutputs::Skip) {
                // The run keeps a regular file it can read under that name, a read-only one too.
                o.fate = PlannedFate::Kept;
                o.replacedSize = s.size;
            } else if (s.kind == NameKind::ReadOnlyFile)
                refuse("read-only", cannotOpenText);
            else if (s.kind == NameKind::Other)
                refuse("in the way", cannotOpenText);
            else if (s.kind != NameKind::Free) {
                o.fate = PlannedFate::Replaces;
                o.replacedSize = s.size;
            }
            return o;
        }

        void emit(const PlannedOutput& o)
        {
            m_inputCount.add(o, m_blockSize);
            m_totals.count.add(o, m_blockSize);
            m_sink.output(o);
        }

        void planGray(const PlannedInput& in)
        {
            PlannedOutput o =
                fateOf(in.number, imageOutputPath(m_run, in.number, in.path), MessageId::CannotOpenOutput);
            if (o.fate == PlannedFate::New || o.fate == PlannedFate::Replaces)
                o.size = grayOutputSize(*m_templateSize, in.width, in.height);
            emit(o);
        }

        void planReduce(const PlannedInput& in, std::span<const std::uint8_t> head)
        {
            const std::string path = imageOutputPath(m_run, in.number, in.path);
            if (m_run.factor < 1) {
                // Refused before any file is touched: the name stays as it is.
                PlannedOutput o;
                o.input = in.number;
                o.path = path;
                o.fate = PlannedFate::Refused;
                o.why = "factor";
                o.message = { msg::text(MessageId::Confirm), msg::text(MessageId::BadFactor), {} };
                emit(o);
                return;
            }
            PlannedOutput o = fateOf(in.number, path, MessageId::CannotOpenOutput);
            if (o.fate == PlannedFate::New || o.fate == PlannedFate::Replaces)
                o.size = reducedOutputSize(dataOffset(head), in.width, in.height, m_run.factor);
            emit(o);
        }

        void planTiles(const PlannedInput& in, std::span<const std::uint8_t> head)
        {
            const std::optional<TileGrid> grid = tileGrid(m_run, in.width, in.height);
            if (!grid) {
                m_sink.margin({ in.number, in.width, in.height });
                return;
            }
            m_sink.margin({ in.number, grid->marginColumns, grid->marginRows });
            for (std::size_t n = grid->zoomMin; n <= grid->levels; ++n)
                m_sink.level({ in.number, n, grid->columnsAt(n), grid->rowsAt(n) });

            const std::uint64_t size = tileSize(dataOffset(head), *grid);
            const std::string prefix = tilePrefix(m_run, in.number, in.path);
            for (std::size_t n = grid->zoomMin; n <= grid->levels; ++n) {
                for (std::size_t y = 0; y < grid->rowsAt(n); ++y) {
                    for (std::size_t x = 0; x < grid->columnsAt(n); ++x) {
                        // A tile that cannot be made stops that input's tiles.
                        if (!one(in, tilePath(prefix, n, x, y), size))
                            return;
                    }
                }
            }
            if (m_run.index)
                planPyramidFiles(in, *grid, storedPicture(head, in.size.value_or(0)).topDown);
        }

        // An output the run makes with `size` bytes when it writes it; false when it is refused.
        bool one(const PlannedInput& in, std::string path, std::uint64_t size)
        {
            PlannedOutput o = fateOf(in.number, std::move(path), MessageId::CannotOpenTile);
            if (o.fate == PlannedFate::New || o.fate == PlannedFate::Replaces)
                o.size = size;
            emit(o);
            // Under ExistingOutputs::Fail every name that holds a file is told, for its count.
            return o.fate != PlannedFate::Refused || o.why == std::string_view("exists");
        }

        // After an input's tiles: its index, descriptor and page, and the viewer's library once
        // per folder, as the run writes them.
        void planPyramidFiles(const PlannedInput& in, const TileGrid& grid, bool topDown)
        {
            const std::string prefix = tileNamePrefix(m_run, in.number, in.path);
            const std::string folderPrefix = tilePrefix(m_run, in.number, in.path);
            if (!one(in, tileIndexName(folderPrefix), tileIndexSize(grid, in.height, prefix)))
                return;
            // A SHA-256 is 64 digits whatever it is: the size is known before it.
            PyramidSource source{ in.path, in.width, in.height, in.size.value_or(0), std::string(64, '0') };
            source.topDown = topDown;
            const std::string descriptor = pyramidDescriptor(grid, source, { prefix, m_run.viewer });
            if (!one(in, descriptorName(folderPrefix), descriptor.size()) || !m_run.viewer)
                return;
            const std::string title = in.path.substr(in.path.find_last_of('/') + 1);
            if (!one(in, viewerPageName(folderPrefix), viewerPage(descriptor, title).size()))
                return;
            if (std::find(m_libraryFolders.begin(), m_libraryFolders.end(), m_run.outputDir) != m_libraryFolders.end())
                return;
            m_libraryFolders.push_back(m_run.outputDir);
            one(in, viewerLibraryPath(m_run), viewerLibrary().size());
        }

        // After the last input: the report, the graph, then the table.
        void planHistogramOutputs()
        {
            const std::uint64_t number =
                m_request.numbers.empty() ? m_run.firstIndex + m_request.inputs.size() : m_request.numbers.back() + 1;
            if (m_run.log) {
                // The report is opened in place (never deleted first) and truncated: the rule of
                // openAlways, with the run's check for an input of that name before it.
                PlannedOutput o = fateOf(number, reportPath(m_run), MessageId::CannotOpenReport);
                if (o.fate == PlannedFate::Refused && o.why != std::string_view("input"))
                    o.message.caption = msg::text(MessageId::ReportOpenCaption);
                emit(o);
            }
            if (m_request.graph) {
                PlannedOutput o = fateOf(number, *m_request.graph, MessageId::CannotOpenGraph);
                emit(o);
            }
            if (m_request.table) {
                PlannedOutput o = fateOf(number, *m_request.table, MessageId::CannotOpenTable);
                emit(o);
            }
        }

        // The template's header length, read once as the run reads it; nothing when it fails.
        std::optional<std::size_t> templateHeader()
        {
            if (!m_templateRead) {
                m_templateRead = true;
                KeptMessages kept;
                RunContext ctx(m_files, kept, m_fixed);
                WorkingState ws;
                ws.StartDir = m_request.startDir;
                ws.ProgramDir = m_request.programDir;
                if (const std::optional<Bytes> header = ReadTemplate(ws, ctx))
                    m_templateSize = header->size();
                else
                    m_templateMessage = kept.last.value_or(PlannedMessage{});
            }
            return m_templateSize;
        }

        bool isInput(const FileId& id) const
        {
            return std::find(m_inputs.begin(), m_inputs.end(), id) != m_inputs.end();
        }

        const PlanRequest& m_request;
        const RunRequest m_run;
        FilePort& m_files;
        FolderSurvey& m_folders;
        PlanSink& m_sink;
        FixedSettings m_fixed;
        std::vector<FileId> m_inputs;
        PlanTotals m_totals;
        PlanCount m_inputCount;
        std::uint64_t m_blockSize = 1;
        bool m_templateRead = false, m_templateFailed = false;
        std::optional<std::size_t> m_templateSize;
        std::optional<PlannedMessage> m_templateMessage;
        std::vector<std::string> m_libraryFolders; // where the viewer's library is planned
    };

} // namespace

void PlanCount::add(const PlannedOutput& o, std::uint64_t blockSize)
{
    switch (o.fate) {
    case PlannedFate::Refused:
        ++refused;
        return;
    case PlannedFate::Kept:
        ++kept;
        return;
    case PlannedFate::New:
        ++fresh;
        break;
    case PlannedFate::Replaces:
        ++replaced;
        replacedBytes += o.replacedSize;
        replacedBlocks += blocksOf(o.replacedSize, blockSize);
        break;
    }
    ++files;
    bytes += o.size.value_or(0);
    blocks += blocksOf(o.size.value_or(0), blockSize);
}

PlanTotals PlanRun(const PlanRequest& request, FilePort& files, FolderSurvey& folders, PlanSink& sink)
{
    return Planner(request, files, folders, sink).run();
}

std::vector<std::string> takenOutputNames(const PlanRequest& request, FilePort& files)
{
    struct Taken : PlanSink
    {
        std::vector<std::string> names;
        void input(const PlannedInput&) override { }
        void level(const PlannedLevel&) override { }
        void margin(const PlannedMargin&) override { }
        void output(const PlannedOutput& o) override
        {
            if (o.fate == PlannedFate::Refused && o.why == std::string_view("exists"))
                names.push_back(o.path);
        }
        void inputCount(std::uint64_t, const PlanCount&) override { }
    } taken;
    FolderSurvey folders;
    PlanRun(request, files, folders, taken);
    return std::move(taken.names);
}

} // namespace velmora
