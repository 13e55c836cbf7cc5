#include "engine/histogram.h"

#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"
#include "engine/output_file.h"
#include "report/ewrite.h"

#include <algorithm>
#include <optional>

namespace velmora {

std::uint64_t mulDivRound(std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    // GCC and Clang's 128-bit type: the product of two counts needs it.
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::uint64_t>((Wide(a) * b + c / 2) / c);
}

std::uint8_t histogramDivisor(std::string_view scalling)
{
    return static_cast<std::uint8_t>(wholeNumber(scalling) & 0xFF);
}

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

void ShowHistogram(const WorkingState& ws, RunContext& ctx, GraphCanvas* canvas)
{
    // Read once, before anything is shown: the fields may change while a box is open.
    const RunSettings settings = ctx.settings.read();
    const std::uint8_t divisor = histogramDivisor(settings.scalling);
    if (canvas)
        canvas->fillRect(kWhite, 0, 0, canvas->width(), canvas->height());

    std::optional<EWrite> report; // made only when the report is wanted
    const std::string path = joinOutputPath(settings.Dir, kReportName);
    // What was in the way of a report not made: told to the run's record, when there is one.
    const auto recordFailure = [&](bool refused) {
        if (ctx.record)
            ctx.record->outputFailed(path, refused);
    };
    if (settings.log) {
        // The writer replaces what the name stands for, and a selected file may bear it.
        if (ctx.isInput(path)) {
            ctx.fail(msg::kOutputIsInput, msg::kConfirm, Owner::MainWindow);
            recordFailure(true);
        } else {
            removeLeftoversOnce(ctx, folderOf(path));
            report.emplace(settings.Dir, kReportName, ctx.files, ctx); // fails the run's output itself
            if (!report->isOpen())
                recordFailure(!ctx.files.mayReplace(path));
        }
    }

    bool flushFailed = false;
    std::uint64_t total = 0;
    for (std::int32_t i = 0; i < 256; ++i) {
        const std::uint64_t count = ws.ColorNum[std::size_t(i)];
        if (report) {
            // Each line goes to the file on its own; a failed one stays ahead of the next.
            report->AddText("COLORNUM[");
            report->AddNumber(std::uint64_t(i));
            report->AddText("]=");
            report->AddNumber(count);
            report->AddText("\r\n");
            flushFailed |= !report->Flush();
        }
        total += count;
        if (canvas) {
            FillGraphRect(*canvas, kRed, 2 * i, 9, 2, 1, 1);
            FillGraphRect(*canvas, kBlue, 2 * i, 10, 2, count, divisor);
        }
    }
    if (report) {
        report->AddText("ALL PIXEL = ");
        report->AddNumber(total);
        flushFailed |= !report->Flush();
        // A failed write may have stored part of a line that a later flush wrote again whole:
        // such a file is no report.
        if (ctx.stopping()) {
            report->Discard(); // after a stop the earlier report stays, as after a kill
        } else if (flushFailed) {
            report->Discard();
            recordFailure(false);
        } else if (report->Close()) {
            if (ctx.record)
                ctx.record->outputWrittenInPieces(path);
        } else {
            recordFailure(!ctx.files.mayReplace(path));
        }
    }
}

} // namespace velmora
