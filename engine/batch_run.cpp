#include "engine/bmp_layout.h"
#include "engine/histogram_read.h"
#include "engine/messages.h"
#include "engine/operations.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace velmora {

namespace {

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
    FileHandle readInput(WorkingState& ws, RunContext& ctx, const std::string& path, std::size_t limit)
    {
        const auto refuse = [&](const char* text) {
            ctx.messages.show(text, msg::kConfirm, Owner::MainWindow);
            return FileHandle();
        };
        // Inputs are only read: opening a missing one for writing would create it empty.
        FileHandle file = ctx.files.openRead(path);
        if (!file)
            return refuse(msg::kCannotOpenInput);
        if (const std::optional<FileId> id = ctx.files.identify(file))
            ctx.inputs.push_back(*id);
        const std::optional<std::uint64_t> size = ctx.files.size(file);
        if (!size || *size > std::numeric_limits<std::uint32_t>::max())
            return refuse(msg::kReadFailed);
        ws.InputSize = static_cast<std::uint32_t>(*size);
        ws.InputImage.resize(std::min<std::size_t>(ws.InputSize, limit));
        if (!ctx.files.readAll(file, ws.InputImage))
            return refuse(msg::kReadFailed);
        return file;
    }

} // namespace

RunEnd Button_OKClick(WorkingState& ws, RunContext& ctx, FileListPort& list, GraphCanvas* canvas)
{
    ws.ColorNum.fill(0);
    ctx.inputs.clear();
    ctx.namesTaken = false;
    for (const std::string& path : list.selectedPaths())
        if (const std::optional<FileId> id = ctx.files.identify(path))
            ctx.inputs.push_back(*id);

    {
        InputRelease release{ ws };
        std::optional<HistogramReader> histogram; // made at the first histogram input, kept for the run
        std::int32_t entry = 0, finished = 0;
        // The selection may change while an unowned box is open, so its size is asked anew
        // before every step.
        while (list.SelCount() > finished) {
            if (!list.Selected(entry)) {
                ++entry;
                continue;
            }
            list.setItemIndex(entry);
            // Read once for the whole step: nothing the user can reach runs before the operation.
            const RunSettings settings = ctx.settings.read();
            // The histogram needs only the header in memory: it counts the rest as it reads.
            const bool byPieces = settings.mode == RunMode::Histgram;
            const FileHandle file = readInput(ws, ctx, list.FileName(), byPieces ? kMinInputHeader : SIZE_MAX);
            if (!file)
                return RunEnd::InputFailed;
            const std::span<const std::uint8_t> in(ws.InputImage);
            if (in.size() < kMinInputHeader) {
                ctx.messages.show(msg::kHeaderCut, msg::kConfirm, Owner::MainWindow);
                return RunEnd::InputFailed;
            }
            if (!CheckInputFormat(finished, in[kKindByteAt], settings.mode != RunMode::toGray, ctx.messages))
                return RunEnd::InputFailed;
            if (!CheckInputLayout(ws, settings.mode, ctx.messages))
                return RunEnd::InputFailed;
            ws.ImageWidth = u16le(in.data() + kWidthAt);
            ws.ImageHeight = u16le(in.data() + kHeightAt);

            const std::string name = settings.basename + std::to_string(settings.firstIndex + std::uint64_t(finished));
            bool ok = true;
            switch (settings.mode) {
            case RunMode::toGray:
                ok = WriteGrayscale(ws, ctx, name + ".bmp");
                break;
            case RunMode::planeminimize:
                ok = WritePlaneMinimized(ws, ctx, name + ".bmp");
                break;
            case RunMode::Histgram:
                if (!histogram)
                    histogram.emplace();
                if (!histogram->tally(ws, ctx.files, file)) {
                    ctx.messages.show(msg::kReadFailed, msg::kConfirm, Owner::MainWindow);
                    return RunEnd::InputFailed;
                }
                break;
            case RunMode::CropImg:
                ok = WriteCropTiles(ws, ctx, name + "_");
                break;
            }
            // A failed output ends only this file's work: the next file keeps its own number.
            if (!ok)
                ctx.outputFailed = true;
            ws.InputImage.clear();
            ++finished;
            ++entry;
        }
    }
    if (ctx.settings.read().mode == RunMode::Histgram)
        ShowHistogram(ws, ctx, canvas);
    if (ctx.settings.read().EndReport)
        ctx.messages.show(msg::kRunOver, msg::kConfirm, Owner::MainWindow);
    return RunEnd::Completed;
}

} // namespace velmora
