#include "engine/run/batch_run.h"

#include "engine/input/bmp_decode.h"
#include "engine/input/bmp_layout.h"
#include "engine/input/check_input.h"
#include "engine/input/decoded_input.h"
#include "engine/input/input_head.h"
#include "engine/input/tiff_input.h"
#include "engine/ops/histogram_read.h"
#include "engine/ops/operation.h"
#include "engine/ops/operations.h"
#include "engine/output/names.h"
#include "engine/output/output_file.h"
#include "engine/run/lanes.h"
#include "engine/run/plan.h"
#include "engine/run/run_summary.h"
#include "engine/threads/band_share.h"
#include "engine/threads/thread_budget.h"
#include "platform/folder_survey.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

namespace {

    // The run's folder marks go when it ends, however it ends.
    struct FolderRelease
    {
        FilePort& files;
        ~FolderRelease() { files.releaseFolders(); }
    };

    // Gives the input buffer's memory back however the walk ends, the list's index error
    // included. Within a walk the buffer is only emptied, so the next input reuses its pages.
    struct InputRelease
    {
        WorkingState& ws;
        ~InputRelease()
        {
            Bytes().swap(ws.InputImage);
            ws.InputSize = 0;
        }
    };

    // Reads the cursor entry into the working state, at most `limit` bytes of it, and gives
    // the file, still open and held; or shows why it cannot be read and gives none.
    FileHandle readInput(WorkingState& ws, RunContext& ctx, MessagePort& messages, const std::string& path,
                         std::string_view shown, std::size_t limit)
    {
        const auto refuse = [&](MessageId text, int error) {
            messages.show(text, msg::text(MessageId::Confirm), Owner::MainWindow,
                          std::string(shown) + ": " + reasonText(error));
            return FileHandle();
        };
        // Inputs are only read: opening a missing one for writing would create it empty.
        FileResult<FileHandle> opened = ctx.files.openRead(path);
        if (!opened)
            return refuse(MessageId::CannotOpenInput, opened.error);
        FileHandle file = std::move(*opened);
        if (const std::optional<FileId> id = ctx.files.identify(file))
            ctx.inputs.push_back(*id);
        const FileResult<std::uint64_t> size = ctx.files.size(file);
        if (!size)
            return refuse(MessageId::ReadFailed, size.error);
        if (*size > std::numeric_limits<std::uint32_t>::max())
            return refuse(MessageId::ReadFailed, fileerr::kTooLarge);
        ws.InputSize = static_cast<std::uint32_t>(*size);
        ws.InputImage.resize(std::min<std::size_t>(ws.InputSize, limit));
        if (const FileStatus read = ctx.files.readAll(file, ws.InputImage); !read)
            return refuse(MessageId::ReadFailed, read.error);
        if (ctx.record)
            ctx.record->inputRead(ctx.files, file, ws.InputImage, *size);
        return file;
    }

    // What is read of an input before its check: every header the pixel-data offset can
    // describe, and more need not be held.
    constexpr std::size_t kHeadBytes = std::size_t(1) << 16;

    enum class InputEnd {
        Done,    // through its operation; a failed output is no failed input: it goes through ctx.fail
        Failed,  // the input failed, and has shown why
        Stopped, // a stop came before all its outputs had their names: the one in hand was dropped
    };

    // How an input's work ended, and for a failed input the message that said why.
    struct InputResult
    {
        InputEnd end = InputEnd::Done;
        ShownMessage why{};
    };

    InputEnd checkAndWrite(WorkingState& ws, RunContext& ctx, MessagePort& messages, const RunRequest& request,
                           std::int32_t number, std::span<const std::uint8_t> grayTemplate,
                           std::optional<HistogramReader>& histogram, BandBuffers& bands, const std::string& path);

    // One input through its check and its operation; its messages go to `shown`.
    InputResult runInput(WorkingState& ws, RunContext& ctx, MessagePort& shown, const RunRequest& request,
                         std::int32_t number, std::span<const std::uint8_t> grayTemplate,
                         std::optional<HistogramReader>& histogram, BandBuffers& bands, const std::string& path)
    {
        KeptMessage messages(&shown);
        InputResult result;
        result.end = checkAndWrite(ws, ctx, messages, request, number, grayTemplate, histogram, bands, path);
        if (result.end == InputEnd::Failed && messages.last)
            result.why = std::move(*messages.last);
        return result;
    }

    InputEnd checkAndWrite(WorkingState& ws, RunContext& ctx, MessagePort& messages, const RunRequest& request,
                           std::int32_t number, std::span<const std::uint8_t> grayTemplate,
                           std::optional<HistogramReader>& histogram, BandBuffers& bands, const std::string& path)
    {
        const Operation& op = operationOf(request.mode);
        const std::string shown = shownPath(ctx.files, path, request.outputDir, ws.StartDir);
        // Only the header stays in memory: an operation that reads what the file holds counts the
        // rest as it reads, the others read it a band of rows at a time.
        const std::size_t held = op.reads.everyRow ? kHeadBytes : kDescribedHeader;
        const FileHandle file = readInput(ws, ctx, messages, path, shown, held);
        if (!file)
            return InputEnd::Failed;
        readTiffHead(ctx.files, file, ws.InputSize, ws.InputImage);
        std::span<const std::uint8_t> in(ws.InputImage);
        if (!CheckInput(number, in, ws.InputSize, op.reads, messages, shown))
            return InputEnd::Failed;
        // From here on the operations see the picture the input stands for (bmp_decode.h).
        const StoredPicture picture = storedPicture(in, ws.InputSize);
        // An operation that sums its inputs counts an RLE8 picture in the walk that checks its
        // stream, and a PNG in its decoding: one pass.
        PixelCounts rle8Counts{};
        const bool countWhileChecking = op.sumsInputs && (picture.rle8 || picture.foreign());
        if (!CheckRle8Stream(number, picture, ctx.files, file, bands.stream, messages, shown,
                             countWhileChecking ? &rle8Counts : nullptr))
            return InputEnd::Failed;
        DecodedInput decoded(ctx.files);
        if (picture.foreign()
            && !decoded.decode(number, picture, file, op.reads.everyRow, request.outputDir,
                               countWhileChecking ? &rle8Counts : nullptr, ws.InputImage, messages, shown))
            return InputEnd::Failed;
        if (picture.decoded() && !picture.foreign())
            putEquivalentHeader(ws.InputImage, picture);
        in = ws.InputImage;
        ws.ImageWidth = u16le(in.data() + kWidthAt);
        ws.ImageHeight = u16le(in.data() + kHeightAt);

        InputJob job;
        job.position = number;
        job.number = request.firstIndex + std::uint64_t(number);
        job.path = path;
        job.file = &file;
        job.header = in;
        job.width = ws.ImageWidth;
        job.height = ws.ImageHeight;
        job.topDown = picture.topDown;
        job.fileSize = ws.InputSize;
        InputRows rows(ctx.files, picture.foreign() ? decoded.rowsFile() : file,
                       picture.foreign() ? decoded.rowsPicture() : picture, bands);
        const OperationInput work{
            request, job, rows, ws, grayTemplate, &histogram, countWhileChecking ? &rle8Counts : nullptr
        };
        const bool ok = op.write(work, ctx);
        // A file cut or unreadable since its check fails as an input; its output was abandoned.
        if (!ok && rows.failed()) {
            messages.show(MessageId::ReadFailed, msg::text(MessageId::Confirm), Owner::MainWindow,
                          shown + ": " + reasonText(rows.error()));
            return InputEnd::Failed;
        }
        // Outputs abandoned by a stop are no failure, and the input is not done.
        if (!ok && ctx.stopping())
            return InputEnd::Stopped;
        // A failed output has gone through ctx.fail and ends only this file's work: the next file
        // keeps its own number.
        return InputEnd::Done;
    }

    bool refusedForTakenNames(const WorkingState& ws, RunContext& ctx, FileListPort& list)
    {
        const RunRequest request = ctx.settings.read();
        if (request.existing != ExistingOutputs::Fail)
            return false;
        std::vector<std::string> inputs;
        for (int entry = 0; std::cmp_less(inputs.size(), list.SelCount()); ++entry) {
            if (!list.Selected(entry))
                continue;
            list.setItemIndex(entry);
            inputs.push_back(list.FileName());
        }
        const std::vector<std::string> taken = takenOutputNames(request, inputs, ctx.files);
        if (taken.empty())
            return false;
        std::string detail = shownPath(ctx.files, taken.front(), request.outputDir, ws.StartDir);
        if (taken.size() > 1)
            detail += msg::format(MessageId::DetailMoreOutputs, { std::to_string(taken.size() - 1) });
        ctx.fail(MessageId::OutputsExist, msg::text(MessageId::Confirm), Owner::MainWindow, detail);
        return true;
    }

    // What the lanes may keep of the inputs ahead of their turn, besides each lane's input.
    constexpr std::size_t kLaneBound = std::size_t(16) << 20;

    // The inputs from the one in hand on, worked on ahead of the walk on lanes (engine/lanes.h),
    // each as the walk would take it when they were planned: its entry, path and settings. The
    // walk still takes every input itself, in order, reading the list and the fields anew; an
    // input worked on ahead stands for its own work only while the walk finds it as it was
    // planned (a field changed or the selection changed while a box was open: it is not).
    class WorkAhead
    {
    public:
        // Plans the rest of the walk from the input in hand, the cursor's entry, which is
        // `position` among the inputs walked, and starts the lanes on `threads`. The cursor is
        // put back.
        WorkAhead(const WorkingState& ws, RunContext& ctx, FileListPort& list, std::int32_t entry,
                  std::int32_t position, ThreadGrant threads, std::span<const std::uint8_t> grayTemplate)
            : m_ws(ws)
            , m_ctx(ctx)
            , m_position(position)
            , m_template(grayTemplate)
        {
            // A list that ends early ends the plan there: the walk meets its error in its turn.
            try {
                for (int e = entry; m_inputs.size() < std::size_t(list.SelCount() - position); ++e) {
                    if (!list.Selected(e))
                        continue;
                    list.setItemIndex(e);
                    m_inputs.push_back({ e, list.FileName(), ctx.settings.read() });
                }
            } catch (const ListIndexError&) {
            }
            list.setItemIndex(entry);
            // Lanes make their outputs' temporary files themselves: the folders are cleaned of
            // killed runs' leftovers and marked first, here, as the run's first output there does.
            for (const Planned& input : m_inputs)
                removeLeftoversOnce(ctx, folderOf(joinOutputPath(input.request.outputDir, kReportName)));
            m_outcomes.resize(m_inputs.size());
            m_lanesStarted = unsigned(std::min<std::size_t>(threads.count(), m_inputs.size()));
            m_lanes.emplace(m_inputs.size(), std::move(threads), kLaneBound, ctx.stop,
                            [this](std::size_t index, Lane& lane) { work(index, lane); });
        }

        // Whether the input the walk takes now, at `position`, is the next one worked on ahead.
        bool covers(std::int32_t entry, std::int32_t position, const std::string& path, const RunRequest& request) const
        {
            const std::size_t index = m_next;
            return position == m_position + std::int32_t(index) && index < m_inputs.size()
                && m_inputs[index].entry == entry && m_inputs[index].path == path && m_inputs[index].request == request;
        }

        // The next input's work, done on the run's context as its lane kept it: how it ended.
        InputResult take(WorkingState& ws)
        {
            const std::size_t index = m_next++;
            // After a step that ends the input's work (an output failed, a stop) the rest are
            // dropped, as the work would have ended there.
            bool cut = false;
            for (bool over = false; !over;) {
                InputLanes::Taken taken = m_lanes->take(index);
                for (Lane::Step& step : taken.steps) {
                    if (!cut && !step(m_ctx)) {
                        cut = true;
                        m_lanes->giveUp(index);
                    }
                }
                over = taken.over;
            }
            const Outcome& outcome = m_outcomes[index];
            if (outcome.width != 0) {
                ws.ImageWidth = outcome.width;
                ws.ImageHeight = outcome.height;
            }
            if (cut)
                return { m_ctx.stopping() ? InputEnd::Stopped : InputEnd::Done, {} };
            return outcome.result;
        }

    private:
        struct Planned
        {
            std::int32_t entry;
            std::string path;
            RunRequest request;
        };
        // How the work of an input ended; written by its thread before its end is told.
        struct Outcome
        {
            InputResult result;
            std::int32_t width = 0, height = 0;
        };

        // The threads each input may share its bands or levels with, its own included: those the
        // lanes leave idle, when the inputs are fewer than the threads. A pyramid leaves the
        // run's own thread to name its tiles; a picture's single output leaves it idle. (Sharing
        // the last inputs' bands once their lanes are done was tried: the lanes before them were
        // still busy, and six reductions of 4096 × 4096 took 20 % longer.) The budget has the
        // last word: a lane shares with what it has left.
        unsigned sharing(RunMode mode) const
        {
            const unsigned threads = m_ctx.threads->threads();
            const unsigned busy = m_lanesStarted;
            const unsigned taken = busy + (operationOf(mode).sharing == Sharing::Levels ? 1 : 0);
            return 1 + (threads > taken ? threads - taken : 0) / std::max(busy, 1u);
        }

        void work(std::size_t index, Lane& lane)
        {
            const Planned& input = m_inputs[index];
            WorkingState own;
            own.StartDir = m_ws.StartDir;
            own.ProgramDir = m_ws.ProgramDir;
            LaneMessages shown(lane);
            LaneRecord record(lane);
            RunContext ctx(m_ctx.files, shown, m_ctx.settings);
            ctx.lane = &lane;
            ctx.aheadOf = &m_ctx;
            ctx.keepGoing = m_ctx.keepGoing;
            ctx.stop = m_ctx.stop;
            ctx.startDir = m_ctx.startDir;
            ctx.outputDir = input.request.outputDir;
            ctx.record = m_ctx.record ? &record : nullptr;
            ctx.threads = m_ctx.threads;
            thread_local BandBuffers bands; // kept for the thread's next input, as the walk keeps its own
            thread_local std::optional<BandShare> share;
            if (const unsigned threads = sharing(input.request.mode); threads > 1) {
                if (!share)
                    share.emplace(*m_ctx.threads);
                share->limit(threads);
                ctx.bands = &*share;
            }
            std::optional<HistogramReader> none; // a histogram's inputs are never worked on ahead
            Outcome& outcome = m_outcomes[index];
            outcome.result = runInput(own, ctx, shown, input.request, m_position + std::int32_t(index), m_template,
                                      none, bands, input.path);
            outcome.width = own.ImageWidth;
            outcome.height = own.ImageHeight;
        }

        const WorkingState& m_ws;
        RunContext& m_ctx;
        std::int32_t m_position;
        std::span<const std::uint8_t> m_template;
        std::vector<Planned> m_inputs;
        std::vector<Outcome> m_outcomes;
        std::size_t m_next = 0;
        unsigned m_lanesStarted = 0;
        std::optional<InputLanes> m_lanes; // last: its threads end before what they use goes
    };

    // The threads of `budget` the inputs from `position` on are worked on by, ahead of the walk:
    // none for a histogram, whose reader shares each input's count among them instead. The last
    // input is worked on ahead only in a pyramid, whose tiles are then made while the run's
    // thread names the ones before: a picture's single output leaves the run's thread nothing to
    // overlap.
    ThreadGrant aheadThreads(const RunRequest& request, ThreadBudget& budget, int selected, std::int32_t position)
    {
        const Sharing sharing = operationOf(request.mode).sharing;
        const int left = selected - position;
        if (sharing == Sharing::Pieces || left < (sharing == Sharing::Levels ? 1 : 2))
            return {};
        return budget.take(unsigned(std::min<std::int64_t>(budget.threads(), left)));
    }

} // namespace

std::vector<std::string> takenOutputNames(const RunRequest& request, const std::vector<std::string>& inputs,
                                          FilePort& files)
{
    const Operation& op = operationOf(request.mode);
    FolderSurvey folders;
    std::vector<std::string> taken;
    EachOutput sink([&](const OutputEntry& entry) {
        if (!entry.toStdout && folders.look(entry.path).kind != NameKind::Free
            && std::find(taken.begin(), taken.end(), entry.path) == taken.end())
            taken.push_back(entry.path);
        return true;
    });
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // An input the run will refuse makes nothing: the run says so in its turn.
        const InputHead read = lookAtInput(files, inputs[i], 0, op.reads, inputs[i]);
        if (!read)
            continue;
        InputFacts facts = factsOf(read.head, *read.size);
        facts.number = request.firstIndex + i;
        facts.path = inputs[i];
        op.list(request, facts, sink);
    }
    listRunOutputs(request, sink);
    return taken;
}
std::string runStoppedDetail(const RunProgress& where, bool insideInput, std::uint64_t failed)
{
    const std::string_view name = std::string_view(where.name).substr(where.name.find_last_of('/') + 1);
    std::string detail;
    if (insideInput) {
        detail += msg::format(MessageId::DetailStoppedInside,
                              { std::to_string(where.input + 1), std::to_string(where.inputs), name,
                                std::to_string(where.tiles), std::to_string(where.tilesTotal) })
            + "\n";
    } else if (where.input > 0 || !where.name.empty()) {
        detail += msg::format(MessageId::DetailStoppedAfter,
                              { std::to_string(where.input), std::to_string(where.inputs), name })
            + "\n";
    }
    // The line above says where: the summary under it need not.
    return detail + runSummaryLine(RunSummary{ where.written, where.skipped, failed, {} });
}

bool wroteNothing(const RunRequest& request, const RunContext& ctx)
{
    // The histogram's output is its report, or nothing when asked for none.
    // One that failed to write said so already.
    return !operationOf(request.mode).sumsInputs && ctx.finished > 0 && ctx.where.written == 0 && ctx.failures == 0
        && ctx.where.skipped == 0;
}

bool CheckOutputFolder(const RunRequest& request, RunContext& ctx)
{
    if (operationOf(request.mode).sumsInputs && !request.log)
        return true;
    // Any name in the folder does: the temporary file is made beside it, then deleted.
    TempFile probe = ctx.files.createTemp(joinOutputPath(request.outputDir, kReportName));
    if (probe) {
        ctx.files.discard(probe);
        return true;
    }
    const std::string shown =
        request.outputDir.empty() ? std::string(".") : shownPath(ctx.files, request.outputDir, {}, ctx.startDir);
    ctx.fail(MessageId::OutputFolderUnusable, msg::text(MessageId::Confirm), Owner::MainWindow,
             (shown.empty() ? std::string(".") : shown) + ": " + reasonText(probe.error));
    return false;
}

RunEnd RunBatch(WorkingState& ws, RunContext& ctx, FileListPort& list, GraphCanvas* canvas)
{
    const FolderRelease marks{ ctx.files };
    ws.ColorNum.fill(0);
    ctx.inputs.clear();
    ctx.failedInputs.clear();
    ctx.outputFolders.clear();
    ctx.viewerFolders.clear();
    ctx.finished = 0;
    ctx.startDir = ws.StartDir;
    std::int32_t& finished = ctx.finished;
    for (const std::string& path : list.selectedPaths())
        if (const std::optional<FileId> id = ctx.files.identify(path))
            ctx.inputs.push_back(*id);
    if (list.SelCount() > 0 && !CheckOutputFolder(ctx.settings.read(), ctx))
        return RunEnd::NoOutputFolder;
    if (refusedForTakenNames(ws, ctx, list))
        return RunEnd::Refused;

    {
        // Every thread of the run comes from one budget, resolved once: the caller's, or one
        // from the settings the run starts with.
        std::optional<ThreadBudget> ownThreads;
        struct Unbudget
        {
            RunContext& ctx;
            bool own;
            ~Unbudget()
            {
                if (own)
                    ctx.threads = nullptr;
            }
        } unbudget{ ctx, ctx.threads == nullptr };
        if (!ctx.threads)
            ctx.threads = &ownThreads.emplace(ctx.settings.read().threads);
        InputRelease release{ ws };
        std::optional<HistogramReader> histogram; // made at the first histogram input, kept for the run
        std::optional<Bytes> grayTemplate;        // read at the first grayscale input, kept for the run
        BandBuffers bands;                        // made at the first input, kept for the run
        // The threads a large input's bands are shared with, when no input is worked on ahead.
        std::optional<BandShare> bandShare;
        struct Unshare
        {
            RunContext& ctx;
            ~Unshare() { ctx.bands = nullptr; }
        } unshare{ ctx };
        std::optional<WorkAhead> ahead; // after the template, which its lanes read
        std::int32_t entry = 0;
        std::string path;           // the input in hand, named by ctx.where while the run goes on
        bool stoppedInside = false; // among the outputs of the input in hand
        ctx.where = RunProgress{};
        // The selection may change while an unowned box is open, so its size is asked anew
        // before every step.
        while (list.SelCount() > finished) {
            if (ctx.stopping())
                break;
            if (!list.Selected(entry)) {
                ++entry;
                continue;
            }
            list.setItemIndex(entry);
            path = list.FileName();
            // The progress port hears of the input about to be read, by its name; a stop asked
            // for here keeps the previous input as the one the run stopped after.
            std::string previous = std::move(ctx.where.name);
            ctx.where.inputs = list.SelCount();
            ctx.where.input = finished;
            ctx.where.name = path;
            ctx.where.tiles = ctx.where.tilesTotal = 0;
            if (!ctx.advance()) {
                ctx.where.name = std::move(previous);
                break;
            }
            // Read once for the whole step: nothing the user can reach runs before the operation.
            const RunRequest request = ctx.settings.read();
            ctx.outputDir = request.outputDir;
            if (ctx.record)
                ctx.record->inputStarted(path, request.firstIndex + std::uint64_t(finished));
            // Without a template no grayscale output can be made: said once, before any file
            // is touched, and the run ends, whatever else it would go on past.
            if (operationOf(request.mode).needsTemplate && !grayTemplate) {
                KeptMessage why(&ctx.messages);
                grayTemplate = ReadTemplate(ws.StartDir, ws.ProgramDir, ctx.files, why);
                if (!grayTemplate) {
                    if (ctx.record)
                        ctx.record->inputEnded(why.last ? &*why.last : nullptr);
                    return RunEnd::InputFailed;
                }
            }
            const std::span<const std::uint8_t> header =
                grayTemplate ? std::span(*grayTemplate) : std::span<const std::uint8_t>();
            // Worked on ahead where it was planned as the walk finds it now; else what was planned
            // is dropped, and the rest planned again from here.
            if (ahead && !ahead->covers(entry, finished, path, request))
                ahead.reset();
            if (!ahead) {
                if (ThreadGrant threads = aheadThreads(request, *ctx.threads, list.SelCount(), finished))
                    ahead.emplace(ws, ctx, list, entry, finished, std::move(threads), header);
            }
            if (!bandShare && operationOf(request.mode).sharing == Sharing::Bands)
                ctx.bands = &bandShare.emplace(*ctx.threads);
            const std::uint64_t shown = ctx.messagesShown;
            InputResult input = ahead
                ? ahead->take(ws)
                : runInput(ws, ctx, ctx.messages, request, finished, header, histogram, bands, path);
            const InputEnd inputEnd = input.end;
            // While a box waited for the user, the files of the inputs worked on ahead may have
            // changed too: they are read again.
            if (ctx.boxesWait && ctx.messagesShown != shown)
                ahead.reset();
            if (inputEnd == InputEnd::Stopped) {
                stoppedInside = true;
                break;
            }
            ++ctx.where.input;
            if (ctx.record)
                ctx.record->inputEnded(inputEnd == InputEnd::Failed ? &input.why : nullptr);
            if (inputEnd == InputEnd::Failed) {
                // Listed either way: the summary of a run it ended counts it too.
                ctx.failedInputs.push_back(std::move(input.why.detail));
                if (!ctx.keepGoing)
                    return RunEnd::InputFailed;
                // Its number stays unused: the outputs of the others keep the names they would
                // have had in a run without it.
            }
            ws.InputImage.clear();
            ++finished;
            ++entry;
        }
        // A stopped histogram covers only some inputs: neither graph nor report would be true.
        if (ctx.stopping()) {
            if (ctx.announceStop)
                ctx.messages.show(MessageId::RunStopped, msg::text(MessageId::Confirm), Owner::MainWindow,
                                  runStoppedDetail(ctx.where, stoppedInside, runSummary(ctx).failed));
            return RunEnd::Stopped;
        }
    }
    return EndRun(ws.ColorNum, ctx, canvas);
}

RunEnd EndRun(const PixelCounts& counts, RunContext& ctx, GraphCanvas* canvas)
{
    const FolderRelease marks{ ctx.files };
    // The fields are read again after the walk: they may have changed while a box was open.
    if (const RunRequest request = ctx.settings.read(); operationOf(request.mode).sumsInputs) {
        ctx.outputDir = request.outputDir;
        ShowHistogram(request, counts, ctx, canvas);
    }
    if (ctx.stopping())
        return RunEnd::Stopped;
    if (ctx.settings.read().endReport)
        ctx.messages.show(MessageId::RunOver, msg::text(MessageId::Confirm), Owner::MainWindow,
                          runSummaryLine(runSummary(ctx)));
    return RunEnd::Completed;
}

} // namespace velmora
