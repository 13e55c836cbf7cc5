#include "engine/bmp_layout.h"
#include "engine/messages.h"
#include "engine/operations.h"

namespace velmora {

bool CheckInputFormat(std::int32_t position, std::uint8_t kindByte, bool expect8, MessagePort& messages)
{
    // Byte 11 is the high byte of the pixel-data offset: 0 for a 24-bit file without palette
    // (offset 54), 4 for an 8-bit file with 256 palette entries (offset 1078). Nothing else is
    // examined.
    if (expect8 == (kindByte != 0))
        return true;
    const std::string caption = msg::kInputFileCaption + std::to_string(position);
    messages.show(msg::kWrongKind, caption, Owner::MainWindow);
    return false;
}

bool CheckInputLayout(const WorkingState& ws, RunMode mode, MessagePort& messages)
{
    const std::span<const std::uint8_t> in(ws.InputImage);
    const auto refuse = [&](const char* text) {
        messages.show(text, msg::kConfirm, Owner::MainWindow);
        return false;
    };
    if (in.size() < kMinInputHeader)
        return refuse(msg::kHeaderCut);
    // Width and height are read as 16 bits; a file that needs more, or a top-down file (a
    // negative height), lies outside what the operations handle.
    if (in[kWidthHighAt] | in[kWidthHighAt + 1] | in[kHeightHighAt] | in[kHeightHighAt + 1])
        return refuse(msg::kSizeOutOfRange);

    const std::uint64_t w = u16le(in.data() + kWidthAt);
    const std::uint64_t h = u16le(in.data() + kHeightAt);
    const std::uint64_t start = dataOffset(in);
    std::uint64_t needed = 0;
    switch (mode) {
    case RunMode::toGray:
        needed = start + h * rowStride(3 * w);
        break;
    case RunMode::planeminimize:
    case RunMode::CropImg:
        needed = gray8Length(start, w, h);
        break;
    case RunMode::Histgram:
        return true; // the tally walks what the file holds, whatever the header says
    }
    if (needed > in.size())
        return refuse(msg::kRowsCut);
    return true;
}

} // namespace velmora
