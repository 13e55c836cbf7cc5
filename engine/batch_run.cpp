#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"

#include <limits>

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

    // Reads the cursor entry into the working state, or shows why it cannot be and returns
    // false.
    bool readInput(WorkingState& ws, RunContext& ctx, const std::string& path)
    {
        const auto refuse = [&](const char* text) {
            ctx.messages.show(text, msg::kConfirm, Owner::MainWindow);
            return false;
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
        ws.InputImage.resize(ws.InputSize);
        if (!ctx.files.readAll(file, ws.InputImage))
            return refuse(msg::kReadFailed);
        return true;
    }

} // namespace

RunEnd Button_OKClick(WorkingState& ws, RunContext& ctx, FileListPort& list, GraphCanvas* canvas)
{
    ws.ColorNum.fill(0);
    ctx.inputs.clear();
    for (const std::string& path : list.selectedPaths())
        if (const std::optional<FileId> id = ctx.files.identify(path))
            ctx.inputs.push_back(*id);

    {
        InputRelease release { ws };
        std::int32_t entry = 0, finished = 0;
        // The selection may change while an unowned box is open, so its size is asked anew
        // before every step.
        while (list.SelCount() > finished) {
            if (!list.Selected(entry)) {
                ++entry;
                continue;
            }
            list.setItemIndex(entry);
            if (!readInput(ws, ctx, list.FileName()))
                return RunEnd::InputFailed;
            const std::span<const std::uint8_t> in(ws.InputImage);
            if (in.size() < kMinInputHeader) {
                ctx.messages.show(msg::kHeaderCut, msg::kConfirm, Owner::MainWindow);
                return RunEnd::InputFailed;
            }
            if (!CheckInputFormat(finished, in[kKindByteAt], ctx.settings.read().mode != RunMode::toGray,
                                  ctx.messages))
                return RunEnd::InputFailed;

            const RunSettings settings = ctx.settings.read();
            if (!CheckInputLayout(ws, settings.mode, ctx.messages))
                return RunEnd::InputFailed;
            ws.ImageWidth = u16le(in.data() + kWidthAt);
            ws.ImageHeight = u16le(in.data() + kHeightAt);

            const std::string name = settings.basename + std::to_string(finished);
            bool ok = true;
            switch (settings.mode) {
            case RunMode::toGray:
                ok = WriteGrayscale(ws, ctx, name + ".bmp");
                break;
            case RunMode::planeminimize:
                ok = WritePlaneMinimized(ws, ctx, name + ".bmp");
                break;
            case RunMode::Histgram:
                ok = TallyHistogram(ws);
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
