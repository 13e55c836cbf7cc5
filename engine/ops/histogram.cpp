#include "engine/ops/histogram.h"

#include "engine/input/bmp_layout.h"
#include "engine/ops/histogram_read.h"
#include "engine/ops/operations.h"
#include "engine/output/output_file.h"
#include "engine/threads/thread_budget.h"
#include "platform/messages.h"
#include "report/ewrite.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace velmora {

std::uint64_t mulDivRound(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    // GCC and Clang's 128-bit type: the product of two counts needs it.
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::uint64_t>((Wide(a) * b + c / 2) / c);
}

std::uint8_t histogramDivisor(std::int32_t scaling) { return static_cast<std::uint8_t>(scaling & 0xFF); }

std::uint8_t histogramDivisor(std::string_view scalling) { return histogramDivisor(wholeNumber(scalling)); }

void FillGraphRect(GraphCanvas& canvas, Rgb colour, std::int32_t x, std::int32_t y, std::int32_t w, std::uint64_t h,
                   std::uint8_t divisor)
{
    const std::uint64_t q = h / (divisor == 0 ? 256u : divisor);
    // Rows from 0 at the top: the block covers top .. bottom - 1, its lowest row H - y.
    const std::int64_t height = canvas.height(), width = canvas.width();
    const std::int64_t bottom = height - y + 1;
    if (q == 0 || bottom <= 0)
        return;
    // Clipped before it is subtracted: a count of any size only reaches the top row.
    const std::int64_t top = q >= std::uint64_t(bottom) ? 0 : bottom - std::int64_t(q);
    const std::int64_t left = std::clamp<std::int64_t>(x, 0, width);
    const std::int64_t right = std::clamp<std::int64_t>(std::int64_t(x) + w, 0, width);
    const std::int64_t lowest = std::min(bottom, height);
    if (left >= right || top >= lowest)
        return;
    canvas.fillRect(colour, int(left), int(top), int(right), int(lowest));
}

namespace {
    // Counting the bottom row as 1: the red mark's row, and the lowest row of every bar.
    constexpr std::int32_t kMarkRow = 9, kBarRow = 10;
} // namespace

int graphRoom(int height) { return std::max(height - kMarkRow, 0); }

std::uint64_t barRows(std::uint64_t count, std::uint64_t tallest, GraphScale scale, std::uint8_t divisor, int room)
{
    if (scale == GraphScale::Divisor)
        return count / (divisor == 0 ? 256u : divisor);
    if (count == 0 || tallest == 0 || room <= 0)
        return 0;
    std::uint64_t rows = 0;
    if (scale == GraphScale::Fit) {
        rows = mulDivRound(count, std::uint64_t(room), tallest);
    } else {
        // Doubles hold ln(1 + count) to 16 digits, far finer than one row in 344.
        const double share = std::log1p(double(count)) / std::log1p(double(tallest));
        rows = static_cast<std::uint64_t>(std::floor(double(room) * share + 0.5));
    }
    return std::max<std::uint64_t>(rows, 1);
}

void DrawHistogram(GraphCanvas& canvas, const PixelCounts& counts, GraphScale scale, std::uint8_t divisor)
{
    canvas.fillRect(kWhite, 0, 0, canvas.width(), canvas.height());
    const std::uint64_t tallest = *std::max_element(counts.begin(), counts.end());
    const int room = graphRoom(canvas.height());
    for (std::int32_t i = 0; i < 256; ++i) {
        FillGraphRect(canvas, kRed, 2 * i, kMarkRow, 2, 1, 1);
        const std::uint64_t rows = barRows(counts[std::size_t(i)], tallest, scale, divisor, room);
        FillGraphRect(canvas, kBlue, 2 * i, kBarRow, 2, rows, 1);
    }
    canvas.drewHistogram(counts, divisor);
}

bool CountHistogram(const OperationInput& in, RunContext& ctx)
{
    if (!*in.histogram)
        in.histogram->emplace(ctx.threads ? *ctx.threads : ThreadBudget::alone());
    PixelCounts& sum = in.ws.ColorNum;
    const PixelCounts before = sum;
    if (in.countedInCheck) {
        for (std::size_t v = 0; v < sum.size(); ++v)
            sum[v] += (*in.countedInCheck)[v];
    } else if (const FileStatus counted = (*in.histogram)->tally(in.ws, ctx.files, *in.job.file); !counted) {
        in.rows.fail(counted.error);
        return false;
    }
    if (ctx.histogramColumns) {
        HistogramColumn& column = ctx.histogramColumns->emplace_back(HistogramColumn{ in.job.path, {} });
        for (std::size_t v = 0; v < column.counts.size(); ++v)
            column.counts[v] = sum[v] - before[v];
    }
    return true;
}

void ShowHistogram(const RunRequest& request, const PixelCounts& counts, RunContext& ctx, GraphCanvas* canvas)
{
    const std::uint8_t divisor = histogramDivisor(request.scaling);
    if (canvas)
        DrawHistogram(*canvas, counts, canvas->scale(), divisor);

    std::optional<EWrite> report; // made only when the report is wanted
    const std::string path = reportPath(request);
    // The report's writer shows its own failures, at each flush; the record hears of the report
    // not made once, with the last of them.
    struct Failures : FailurePort
    {
        RunContext& ctx;
        ShownMessage last{};
        explicit Failures(RunContext& c) : ctx(c) { }
        void fail(MessageId text, std::string_view caption, Owner owner, const std::string& at, int error) override
        {
            ctx.fail(text, caption, owner, at, error);
            last = { text, std::string(caption), ctx.detailOf(at, error) };
        }
    } failures(ctx);
    const auto recordFailure = [&](bool refused) {
        if (ctx.record)
            ctx.record->outputFailed(path, refused, failures.last);
    };
    // The report stands for this run's sum: it is made whenever the run counts, whatever the
    // choice for existing outputs (engine/output/fate.h), as the table and statistics are.
    if (request.log) {
        // The writer replaces what the name stands for, and a selected file may bear it.
        if (ctx.isInput(path)) {
            ctx.failOutput(path, true, MessageId::OutputIsInput, msg::text(MessageId::Confirm), Owner::MainWindow,
                           fileerr::kIsInput);
        } else {
            removeLeftoversOnce(ctx, folderOf(path));
            report.emplace(request.outputDir, kReportName, ctx.files, failures); // fails the run's output itself
            if (!report->isOpen())
                recordFailure(!ctx.files.mayReplace(path));
        }
    }

    bool flushFailed = false;
    // What the report's file was given, for the run's record: the bytes this run wrote, never
    // what the name holds later.
    Bytes written;
    const auto flush = [&] {
        const std::span<const std::uint8_t> line = report->buffered();
        if (ctx.record)
            written.insert(written.end(), line.begin(), line.end());
        flushFailed |= !report->Flush();
    };
    std::uint64_t total = 0;
    for (std::int32_t i = 0; i < 256; ++i) {
        const std::uint64_t count = counts[std::size_t(i)];
        if (report) {
            // Each line goes to the file on its own; a failed one stays ahead of the next.
            report->AddText("COLORNUM[");
            report->AddNumber(std::uint64_t(i));
            report->AddText("]=");
            report->AddNumber(count);
            report->AddText("\r\n");
            flush();
        }
        total += count;
    }
    if (report) {
        report->AddText("ALL PIXEL = ");
        report->AddNumber(total);
        flush();
        // A failed write may have stored part of a line that a later flush wrote again whole:
        // such a file is no report.
        if (ctx.stopping()) {
            report->Discard(); // after a stop the earlier report stays, as after a kill
        } else if (flushFailed) {
            report->Discard();
            recordFailure(false);
        } else if (report->Close()) {
            ++ctx.where.written; // the report is the histogram's output, counted as any other
            if (ctx.record)
                ctx.record->outputWritten(path, written); // no flush failed: each line went once
        } else {
            recordFailure(!ctx.files.mayReplace(path));
        }
    }
}

} // namespace velmora
