#pragma once

#include "engine/input/bmp_decode.h"
#include "engine/input/histogram_count.h"
#include "platform/bytes.h"
#include "platform/ports.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// An input that is no BMP (StoredPicture::foreign()), decoded whole once before any output is
// made: so a broken stream leaves nothing, a histogram counts it in that one pass, and its rows
// are kept, as its twin stores them, top row first, in a temporary file beside the outputs. The
// operations read that file a band at a time as they read a top-down file, in any order and on
// any thread, where decoding a PNG again from its start for every band would cost a pass of the
// picture per band. Memory stays a row whatever the picture's size (an interlaced PNG excepted,
// within its bound); the disk holds the twin's rows until the input is done.
class DecodedInput
{
public:
    explicit DecodedInput(FilePort& files) : m_files(files) { }
    ~DecodedInput();
    DecodedInput(const DecodedInput&) = delete;
    DecodedInput& operator=(const DecodedInput&) = delete;

    // Decodes `picture` from `file`: `header` becomes its twin's header (twinHeader()); with
    // `counts`, its pixels are added to them; with `keepRows`, its rows go into a temporary
    // file in `folder` (the output folder: "" for the current one). A broken or cut stream is
    // refused as RLE8's is, as the wrong kind under "INPUT FILE <position>" or as rows cut short,
    // a failed read or write as a failed read, each with the file and where in the detail line.
    bool decode(std::int32_t position, const StoredPicture& picture, const FileHandle& file, bool keepRows,
                const std::string& folder, PixelCounts* counts, Bytes& header, MessagePort& messages,
                std::string_view shownPath);

    // The file of the twin's rows and their form, for InputRows; valid after decode() with keepRows.
    const FileHandle& rowsFile() const { return m_rows.file; }
    StoredPicture rowsPicture() const { return m_picture; }

private:
    FilePort& m_files;
    TempFile m_rows;
    StoredPicture m_picture;
};

} // namespace velmora
