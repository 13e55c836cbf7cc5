/*
 * Checks PNG files by their first bytes and decodes them through libpng into rows laid out as a
 * BMP twin stores them. The check parses the IHDR by itself and shows a message for a kind or size
 * it refuses, without starting libpng. Decoding keeps its state in one Reader, which the read and
 * error callbacks fill. The steps that read the stream run through guarded(), where libpng's
 * longjmp lands. The StoredPicture made from the header must come first, since decoding compares
 * the file with it and sizes its buffers by it.
 */
#include "engine/input/png_input.h"

#include "engine/input/bmp_layout.h"
#include "platform/messages.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <png.h>

namespace velmora {

namespace {
    constexpr std::uint8_t kSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
    // Comes to 29, one past the interlace byte at offset 28, so the indexes pngHeader() uses all
    // lie below it. The chunk's CRC comes later and is not checked there.
    constexpr std::size_t kIhdrEnd = 8 + 8 + 13; // signature, length and type, the fields

    // The first byte is widened before its shift, because a byte of 0x80 or more moved up 24 bits
    // does not fit an int. The other three stay below 2^24. Bytes 00 00 01 02 give 258.
    constexpr std::uint32_t u32be(const std::uint8_t* p)
    {
        return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1] << 16 | p[2] << 8 | p[3]);
    }

    std::string colourName(std::uint8_t colour)
    {
        switch (colour) {
        case 0:
            return "gray";
        case 2:
            return "RGB";
        case 3:
            return "palette";
        case 4:
            return "gray with alpha";
        case 6:
            return "RGBA";
        }
        return "colour type " + std::to_string(colour);
    }

    std::string describe(const PngHeader& h)
    {
        return "PNG, " + std::to_string(h.depth) + "-bit " + colourName(h.colour)
            + (h.interlace != 0 ? ", interlaced" : "");
    }

    // The two modes take disjoint kinds: gray or palette when 8-bit values are expected, RGB or
    // RGBA otherwise. Gray with alpha (4) fits neither, and a 16-bit depth is refused before the
    // colour is looked at.
    bool fits(const PngHeader& h, bool expect8)
    {
        if (h.depth != 8)
            return false;
        return expect8 ? h.colour == 0 || h.colour == 3 : h.colour == 2 || h.colour == 6;
    }

    // libpng's state for one decoding. Everything here is trivially destructible: an error
    // leaves libpng by longjmp, which runs no destructor.
    struct Reader
    {
        png_structp png = nullptr;
        png_infop info = nullptr;
        FilePort* files = nullptr;
        const FileHandle* file = nullptr;
        // The offset of the next read, which moves only after a read that succeeded, and the
        // file's length, which bounds it.
        std::uint64_t at = 0, size = 0;
        int error = 0;
        bool cut = false;
        char message[200] = {};
    };

    // libpng's read callback. It must deliver all n bytes or not return, so both failures leave
    // through png_error(), after noting in the Reader which one it was.
    void readData(png_structp png, png_bytep out, std::size_t n)
    {
        Reader& r = *static_cast<Reader*>(png_get_io_ptr(png));
        // Testing `at` first keeps the subtraction from wrapping below zero. With size 100 and at
        // 96, a request for 8 bytes exceeds the 4 left and counts as a cut file.
        if (r.at > r.size || n > r.size - r.at) {
            r.cut = true;
            png_error(png, "the file ends");
        }
        if (const FileStatus read = r.files->readAt(*r.file, r.at, { out, n }); !read) {
            r.error = read.error;
            png_error(png, "a read failed");
        }
        r.at += n;
    }

    // libpng requires that its error handler does not return. The text is copied into the Reader
    // first, cut to 199 characters if longer, because broken() uses it after the jump.
    [[noreturn]] void onError(png_structp png, png_const_charp text)
    {
        Reader& r = *static_cast<Reader*>(png_get_error_ptr(png));
        std::snprintf(r.message, sizeof r.message, "%s", text);
        png_longjmp(png, 1);
    }
    // Replaces libpng's default handler, which would print the warning; decoding goes on.
    void onWarning(png_structp, png_const_charp) { }

    // Runs `step` under libpng's error handling: false when libpng gave up (the Reader says
    // why). Neither this frame nor a step holds anything with a destructor for the longjmp to skip.
    bool guarded(Reader& r, void (*step)(Reader&, void*), void* arg)
    {
        // The jump target is valid only while this frame is live, so it is set anew for each step.
        // The first pass through setjmp gives 0; a longjmp from onError() comes back here with 1.
        if (setjmp(png_jmpbuf(r.png)))
            return false;
        step(r, arg);
        return true;
    }

    // Reads up to the first row and asks libpng for the twin's bytes: gray and palette values
    // as they are, colours as blue, green, red, alpha dropped. `arg` gets the passes to read.
    void readInfo(Reader& r, void* arg)
    {
        // The order matters: the colour type is known only after the info is read, and the
        // transformations must be asked for before png_read_update_info(), which works out the row
        // length decodePng() compares. An RGBA row of 10 pixels then counts 30 bytes, not 40.
        png_read_info(r.png, r.info);
        const int colour = png_get_color_type(r.png, r.info);
        if (colour == PNG_COLOR_TYPE_RGB || colour == PNG_COLOR_TYPE_RGB_ALPHA)
            png_set_bgr(r.png);
        if (colour == PNG_COLOR_TYPE_RGB_ALPHA)
            png_set_strip_alpha(r.png);
        *static_cast<int*>(arg) = png_set_interlace_handling(r.png);
        png_read_update_info(r.png, r.info);
    }
    void readRow(Reader& r, void* row) { png_read_row(r.png, static_cast<png_bytep>(row), nullptr); }
    // Reads on through the closing IEND chunk, so a file cut after its last row is still noticed.
    void readEnd(Reader& r, void*) { png_read_end(r.png, nullptr); }

    struct ReadStruct
    {
        Reader& r;
        // Runs on each return from decodePng() once the decoder exists. A longjmp ends in
        // guarded(), below this object's frame, and so does not skip it. The info may still be
        // null if its creation failed.
        ~ReadStruct() { png_destroy_read_struct(&r.png, r.info != nullptr ? &r.info : nullptr, nullptr); }
    };
} // namespace

bool isPng(std::span<const std::uint8_t> head)
{
    return head.size() >= sizeof kSignature && std::equal(std::begin(kSignature), std::end(kSignature), head.begin());
}

std::optional<PngHeader> pngHeader(std::span<const std::uint8_t> head)
{
    if (!isPng(head) || head.size() < kIhdrEnd)
        return std::nullopt;
    const std::uint8_t* b = head.data();
    // The chunk must state 13 bytes of data and be named IHDR, and its interlace byte must be 0 or
    // 1. Depth and colour are passed on unjudged, so that fits() can refuse them by name.
    if (u32be(b + 8) != 13 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R' || b[28] > 1)
        return std::nullopt;
    return PngHeader{ u32be(b + 16), u32be(b + 20), b[24], b[25], b[28] };
}

StoredPicture pngStoredPicture(std::span<const std::uint8_t> head, std::uint64_t fileSize)
{
    StoredPicture p;
    p.form = StoredForm::Png;
    // A head without a usable IHDR gives width and height 0 and the 8-bit form, not an error; the
    // caller is to have checked it.
    const PngHeader h = pngHeader(head).value_or(PngHeader{});
    p.interlaced = h.interlace != 0;
    p.bits = h.colour == 0 || h.colour == 3 ? 8 : 24;
    p.width = h.width;
    p.height = h.height;
    // Where the twin's rows would start: 54 + 1024 = 1078 with a palette of 256 four-byte entries,
    // 54 without.
    p.dataAt = p.bits == 8 ? 54 + 4 * 256 : 54;
    p.fileSize = fileSize;
    return p;
}

bool CheckPngInput(std::int32_t position, std::span<const std::uint8_t> head, InputNeeds needs, MessagePort& messages,
                   std::string_view shownPath)
{
    const std::string path(shownPath);
    // Both helpers return false, so a refusal is shown and returned in one statement and only the
    // first one is shown.
    const auto confirm = [&](MessageId text, const std::string& why) {
        messages.show(text, msg::text(MessageId::Confirm), Owner::MainWindow, path + ": " + why);
        return false;
    };
    const auto wrongKind = [&](const std::string& why) {
        messages.show(MessageId::WrongKind, msg::text(MessageId::InputFileCaption) + std::to_string(position),
                      Owner::MainWindow, path + ": " + why);
        return false;
    };
    const std::optional<PngHeader> h = pngHeader(head);
    if (!h)
        return confirm(MessageId::HeaderCut, "PNG without its IHDR chunk right after the signature");
    if (!fits(*h, needs.eightBit))
        return wrongKind(describe(*h)
                         + (needs.eightBit ? "; this operation reads 8-bit gray and 8-bit palette PNG: convert it "
                                             "to 8-bit gray, or to an 8-bit BMP"
                                           : "; grayscale reads 8-bit RGB and RGBA PNG: convert it to 8-bit RGB, "
                                             "or to a 24-bit BMP"));
    if (h->width == 0 || h->height == 0 || h->width > 0xFFFF || h->height > 0xFFFF)
        return confirm(MessageId::SizeOutOfRange,
                       std::to_string(h->width) + " × " + std::to_string(h->height) + " pixels, PNG");
    // The file size is passed as 0, as only the interlace flag, stride and height are used from
    // this picture.
    const StoredPicture picture = pngStoredPicture(head, 0);
    // Multiplied in 64 bits: 65535 rows of 65535 three-byte pixels come to about 12.9 billion
    // bytes, past 32 bits.
    const std::uint64_t whole = std::uint64_t(picture.stride()) * picture.height;
    // The size shown is rounded up, so a picture one byte over the bound reads as 65 MiB and not
    // as the permitted 64. At 5000 × 5000 RGB, 75,000,000 bytes show as 72 MiB.
    if (picture.interlaced && whole > kMaxInterlacedBytes)
        return wrongKind(describe(*h) + ", " + std::to_string(h->width) + " × " + std::to_string(h->height)
                         + "; an interlaced PNG is decoded whole, up to " + std::to_string(kMaxInterlacedBytes >> 20)
                         + " MiB, and this one takes " + std::to_string((whole + (1 << 20) - 1) >> 20)
                         + " MiB: convert it to a PNG without interlacing");
    return true;
}

bool decodePng(FilePort& files, const FileHandle& file, const StoredPicture& picture, Bytes& palette,
               const TwinRowSink& row, StreamFault& fault)
{
    // libpng keeps this object's address for its callbacks, so it must stay in place until the
    // decoder is destroyed. `owner`, declared after it, is destroyed before it.
    Reader r;
    r.files = &files;
    r.file = &file;
    r.size = picture.fileSize;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, onError, onWarning);
    if (r.png == nullptr) {
        fault.what = "PNG decoder could not be made";
        return false;
    }
    const ReadStruct owner{ r };
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr) {
        fault.what = "PNG decoder could not be made";
        return false;
    }
    png_set_read_fn(r.png, &r, readData);

    const std::size_t h = picture.height, stride = picture.stride();
    const auto broken = [&](const std::string& where) {
        fault.error = r.error;
        fault.cut = r.cut;
        // A cut file is named by its length. Otherwise the offset is where libpng's reading had
        // got to, which may lie past the damage, hence "near".
        if (r.cut)
            fault.what = "PNG data ends at byte " + std::to_string(r.size) + " (the file's end) " + where;
        else
            fault.what = "PNG data broken near byte " + std::to_string(r.at) + " " + where + ": " + r.message;
        return false;
    };
    const auto inRow = [&](std::size_t y) {
        return "in row " + std::to_string(y + 1) + " of " + std::to_string(h) + " from the top";
    };

    int passes = 1;
    if (!guarded(r, readInfo, &passes))
        return broken("before the first row");
    // The check read the IHDR from the file's first bytes; libpng read it again from the file.
    if (png_get_image_width(r.png, r.info) != picture.width || png_get_image_height(r.png, r.info) != h
        || png_get_rowbytes(r.png, r.info) != (picture.bits / 8) * picture.width) {
        // The row length is compared too, because libpng writes that many bytes into buffers sized
        // from `picture`. A file now 16-bit gray could keep its width and height yet need twice
        // the bytes.
        fault.error = fileerr::kChanged;
        return false;
    }
    palette.clear();
    png_colorp colours = nullptr;
    int count = 0;
    // An RGB PNG may carry a PLTE as a mere suggestion, so only a palette picture's is taken. It
    // may hold fewer than 256 colours: 16 give 48 bytes. The array belongs to libpng.
    if (png_get_color_type(r.png, r.info) == PNG_COLOR_TYPE_PALETTE
        && png_get_PLTE(r.png, r.info, &colours, &count) != 0) {
        for (int i = 0; i < count; ++i)
            palette.insert(palette.end(), { colours[i].red, colours[i].green, colours[i].blue });
    }

    if (passes == 1) {
        // libpng overwrites only the pixels, so the padding at the end keeps the zeros set here
        // for each row.
        Bytes line(stride, 0);
        for (std::size_t y = 0; y < h; ++y) {
            if (!guarded(r, readRow, line.data()))
                return broken(inRow(y));
            // `fault` is left untouched, which tells a stop by the sink from a broken stream.
            if (!row(line))
                return false;
        }
    } else {
        // Every pass spans the whole picture: no row is whole before the last pass.
        Bytes whole(stride * h, 0);
        // Each pass fills in only its own pixels, so a row must get the same memory in each pass
        // to keep those set earlier. A stream that breaks in these loops has sent no row to the
        // sink.
        for (int pass = 0; pass < passes; ++pass)
            for (std::size_t y = 0; y < h; ++y)
                if (!guarded(r, readRow, whole.data() + y * stride))
                    return broken(inRow(y) + " of pass " + std::to_string(pass + 1) + " of " + std::to_string(passes));
        for (std::size_t y = 0; y < h; ++y)
            if (!row({ whole.data() + y * stride, stride }))
                return false;
    }
    // By now the sink has had all the rows, yet a failure here still makes the whole decoding
    // fail.
    if (!guarded(r, readEnd, nullptr))
        return broken("after the last row");
    return true;
}

} // namespace velmora
