/*
 * Decodes a PNG or TIFF in a single pass. Each row handed over by the decoder is tallied if counts
 * are wanted and, if rows are kept, gathered in a buffer that goes to a temporary file in pieces.
 * The pass ends either in one refusal message or in the twin's header. The temporary file is
 * discarded with the object, which must therefore outlive every reader of its rows.
 */
#include "engine/input/decoded_input.h"

#include "engine/input/png_input.h"
#include "engine/input/tiff_input.h"
#include "platform/messages.h"

namespace velmora {

namespace {
    // Rows are written to the temporary file in pieces of about this many bytes.
    constexpr std::size_t kWritePiece = std::size_t(1) << 20;
} // namespace

DecodedInput::~DecodedInput()
{
    if (m_rows)
        m_files.discard(m_rows);
}

bool DecodedInput::decode(std::int32_t position, const StoredPicture& picture, const FileHandle& file, bool keepRows,
                          const std::string& folder, PixelCounts* counts, Bytes& header, MessagePort& messages,
                          std::string_view shownPath)
{
    const std::string path(shownPath);
    const auto failedRead = [&](int error, const std::string& what) {
        messages.show(MessageId::ReadFailed, msg::text(MessageId::Confirm), Owner::MainWindow,
                      path + ": " + what + reasonText(error));
        return false;
    };
    if (keepRows) {
        m_rows = m_files.createTemp(joinOutputPath(folder, "decoded"));
        if (!m_rows)
            return failedRead(m_rows.error, "its decoded rows cannot be kept beside the outputs: ");
    }
    // The twin's rows are read as a top-down file's from the first byte of the temporary file.
    m_picture = picture;
    m_picture.form = StoredForm::Bmp;
    m_picture.topDown = true;
    m_picture.rle8 = false;
    m_picture.dataAt = 0;

    // Tallied apart from the caller's counts, so a stream that breaks halfway adds nothing to
    // them.
    PixelCounts tally{};
    Bytes piece;
    int writeError = 0;
    // After a failed write, later calls write nothing and return false, which keeps the first
    // error for the message.
    const auto flush = [&]() {
        if (!piece.empty() && writeError == 0)
            writeError = m_files.write(m_rows.file, piece).error;
        piece.clear();
        return writeError == 0;
    };
    const auto row = [&](std::span<const std::uint8_t> bytes) {
        // Only the first `width` bytes are pixels; row fill must not be counted.
        if (counts != nullptr && picture.bits == 8)
            for (const std::uint8_t v : bytes.first(picture.width))
                ++tally[v];
        if (!keepRows)
            return true;
        piece.insert(piece.end(), bytes.begin(), bytes.end());
        // With rows of 3000 bytes, the 350th brings the piece to 1050000 bytes, past the 1048576
        // limit, and is written with it.
        return piece.size() < kWritePiece || flush();
    };
    Bytes palette;
    StreamFault fault;
    const bool whole = picture.form == StoredForm::Tiff ? decodeTiff(m_files, file, picture, palette, row, fault)
                                                        : decodePng(m_files, file, picture, palette, row, fault);
    // The last piece is usually below the limit, so it reaches the file only through this flush.
    if (!whole || (keepRows && !flush())) {
        // Tested first because a failed write also makes the row callback return false, which is
        // no fault of the stream.
        if (writeError != 0)
            return failedRead(writeError, "its decoded rows cannot be kept beside the outputs: ");
        if (fault.error != 0)
            return failedRead(fault.error, "");
        if (fault.cut) {
            messages.show(MessageId::RowsCut, msg::text(MessageId::Confirm), Owner::MainWindow,
                          path + ": " + fault.what);
            return false;
        }
        messages.show(MessageId::WrongKind, msg::text(MessageId::InputFileCaption) + std::to_string(position),
                      Owner::MainWindow, path + ": " + fault.what);
        return false;
    }
    if (counts != nullptr)
        for (std::size_t v = 0; v < tally.size(); ++v)
            (*counts)[v] += tally[v];
    header = twinHeader(picture, palette);
    return true;
}

} // namespace velmora
