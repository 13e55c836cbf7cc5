/*
 * Reads TIFF files through libtiff in two separate visits. The first, readTiffHead(), replaces the
 * file's head by a fixed-layout summary of the first directory, or of why it could not be read.
 * The check, the stored form and the form text then work from those bytes alone, without the file.
 * The second visit, decodeTiff(), opens the file again, compares it with the accepted picture and
 * sends BMP-like rows to the sink, top row first, from scanlines or from tiles joined into bands.
 * In both, a Client carries the read position and the first error, and must outlive the TIFF
 * handle.
 */
#include "engine/input/tiff_input.h"

#include "engine/input/bmp_layout.h"
#include "platform/messages.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <tiffio.h>

namespace velmora {

namespace {
    // The summary: the file's own 4-byte signature, a marker no file holds there, then the first
    // directory's fields, little-endian, and why it could not be read, when it could not.
    //
    //   bytes  field                    bytes  field
    //   0-3    the file's signature     34-35  sample format
    //   4-15   "velmora-tiff"           36     tiled
    //   16-19  width                    37     BigTIFF
    //   20-23  height                   38     more than one page
    //   24-25  samples a pixel          39     read (1), else the text from 40 says why not
    //   26-27  bits a sample
    //   28-29  photometric
    //   30-31  planar configuration
    //   32-33  compression
    constexpr char kMarker[] = "velmora-tiff";
    // Also the offset where the reason text starts, so a summary of a directory that was read is
    // exactly this long.
    constexpr std::size_t kSummaryBytes = 40;

    struct Summary
    {
        std::uint32_t width = 0, height = 0;
        // The starting values are the ones TIFF gives absent tags, where it has a default: one
        // sample of one bit, contiguous, uncompressed, unsigned. parse() overwrites them all.
        std::uint16_t samples = 1, bits = 1, photometric = 0, planar = 1, compression = 1, format = 1;
        bool tiled = false, big = false, pages = false, read = false;
        std::string why;
    };

    // Undoes the layout readTiffHead() writes. It does not check the length: the caller must pass
    // at least kSummaryBytes bytes, which isTiffSummary() tests.
    Summary parse(std::span<const std::uint8_t> b)
    {
        Summary s;
        s.width = u32le(&b[16]);
        s.height = u32le(&b[20]);
        s.samples = u16le(&b[24]);
        s.bits = u16le(&b[26]);
        s.photometric = u16le(&b[28]);
        s.planar = u16le(&b[30]);
        s.compression = u16le(&b[32]);
        s.format = u16le(&b[34]);
        s.tiled = b[36] != 0;
        s.big = b[37] != 0;
        s.pages = b[38] != 0;
        s.read = b[39] != 0;
        // Empty when the summary ends at byte 40, as it does after a directory that was read.
        s.why.assign(b.begin() + kSummaryBytes, b.end());
        return s;
    }

    // libtiff reads through the FilePort, never mapping the file, and tells its errors here.
    struct Client
    {
        FilePort* files = nullptr;
        const FileHandle* file = nullptr;
        // The position is kept here, as readAt() takes an offset with each call. It may lie past
        // `size` after a seek.
        std::uint64_t at = 0, size = 0;
        int error = 0;
        // Set once a read asks for more than the file holds. decodeTiff() looks at it only after
        // something has failed.
        bool cut = false;
        std::string message; // libtiff's first error
    };

    // libtiff's read callback, which unlike libpng's may return fewer bytes than asked. With size
    // 100 and at 96, a request for 8 bytes delivers 4, marks the file as cut and leaves the
    // position at 100.
    tmsize_t readProc(thandle_t h, void* into, tmsize_t n)
    {
        Client& c = *static_cast<Client*>(h);
        // This test comes before the subtraction below, which would wrap if a seek had gone past
        // the end. A request for no bytes is not a sign of a cut file.
        if (n <= 0 || c.at >= c.size) {
            c.cut = c.cut || n > 0;
            return 0;
        }
        const std::uint64_t want = static_cast<std::uint64_t>(n);
        const std::size_t got = static_cast<std::size_t>(std::min(want, c.size - c.at));
        if (got < want)
            c.cut = true;
        if (const FileStatus read = c.files->readAt(*c.file, c.at, { static_cast<std::uint8_t*>(into), got }); !read) {
            // The system's error is kept apart from libtiff's message, since -1 tells libtiff only
            // that the read failed. The position stays where it was.
            c.error = read.error;
            return -1;
        }
        c.at += got;
        return static_cast<tmsize_t>(got);
    }
    // The file is opened for reading only, so a write is answered as failed.
    tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }
    toff_t seekProc(thandle_t h, toff_t offset, int whence)
    {
        Client& c = *static_cast<Client*>(h);
        // The offset is unsigned, so a step back arrives as a huge number and the sum wraps to the
        // right place: from 100, an offset of 2^64 - 10 gives 90. The end of the file is no limit
        // here; readProc() deals with it.
        const std::uint64_t base = whence == SEEK_CUR ? c.at : whence == SEEK_END ? c.size : 0;
        c.at = base + offset;
        return c.at;
    }
    // Leaves the file open, as the handle belongs to the caller, who goes on using it after
    // TIFFClose().
    int closeProc(thandle_t) { return 0; }
    toff_t sizeProc(thandle_t h) { return static_cast<Client*>(h)->size; }

    // Keeps the first message only, since later ones often just follow from it. The text after the
    // module name is cut to 299 characters. Returning 1 tells libtiff the error is handled, so its
    // global handler does not print it as well.
    int onError(TIFF*, void* user, const char* module, const char* format, va_list args)
    {
        Client& c = *static_cast<Client*>(user);
        if (c.message.empty()) {
            char text[300];
            std::vsnprintf(text, sizeof text, format, args);
            c.message = std::string(module != nullptr ? module : "TIFF") + ": " + text;
        }
        return 1;
    }
    int onWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

    struct Closer
    {
        void operator()(TIFF* tif) const { TIFFClose(tif); }
    };
    using TiffPtr = std::unique_ptr<TIFF, Closer>;

    // Opens the file and reads its first directory. Null means that failed, with the reason in the
    // Client if there is one; it has none when the options could not be allocated. libtiff keeps
    // the Client's address, while the options may be freed once the open call returns.
    TiffPtr open(Client& c)
    {
        std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                             TIFFOpenOptionsFree);
        if (!options)
            return nullptr;
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), onError, &c);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), onWarning, &c);
        // A directory's claim on memory is bounded, as a fuzzed one may claim gigabytes.
        TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(256) << 20);
        // The "m" in the mode turns memory mapping off, which is why the two mapping callbacks can
        // be null.
        return TiffPtr(TIFFClientOpenExt("input", "rm", &c, readProc, writeProc, seekProc, closeProc, sizeProc, nullptr,
                                         nullptr, options.get()));
    }

    std::string photometricName(std::uint16_t photometric)
    {
        switch (photometric) {
        case PHOTOMETRIC_MINISWHITE:
            return "gray (min-is-white)";
        case PHOTOMETRIC_MINISBLACK:
            return "gray";
        case PHOTOMETRIC_RGB:
            return "RGB";
        case PHOTOMETRIC_PALETTE:
            return "palette";
        case PHOTOMETRIC_SEPARATED:
            return "CMYK";
        case PHOTOMETRIC_YCBCR:
            return "YCbCr";
        case PHOTOMETRIC_CIELAB:
            return "CIE L*a*b*";
        }
        return "photometric " + std::to_string(photometric);
    }

    // Each name brings its own comma, so that describe() can append it as it is and an
    // uncompressed picture adds nothing.
    std::string compressionName(std::uint16_t compression)
    {
        switch (compression) {
        case COMPRESSION_NONE:
            return "";
        case COMPRESSION_LZW:
            return ", LZW";
        case COMPRESSION_ADOBE_DEFLATE:
        case COMPRESSION_DEFLATE:
            return ", Deflate";
        case COMPRESSION_PACKBITS:
            return ", PackBits";
        case COMPRESSION_JPEG:
            return ", JPEG";
        }
        return ", compression method " + std::to_string(compression);
    }

    // The methods fits() lets through. The list is fixed and does not ask libtiff which codecs it
    // was built with, so a method accepted here can still fail in decoding.
    bool methodRead(std::uint16_t c)
    {
        return c == COMPRESSION_NONE || c == COMPRESSION_LZW || c == COMPRESSION_ADOBE_DEFLATE
            || c == COMPRESSION_DEFLATE || c == COMPRESSION_PACKBITS || c == COMPRESSION_JPEG;
    }

    // Builds the refusal's text, such as "TIFF, 16-bit gray, LZW" or "BigTIFF, 8-bit CMYK, 4
    // samples a pixel".
    std::string describe(const Summary& s)
    {
        std::string text = s.big ? "BigTIFF, " : "TIFF, ";
        text += std::to_string(s.bits) + "-bit";
        if (s.format == SAMPLEFORMAT_IEEEFP)
            text += " floating-point";
        else if (s.format == SAMPLEFORMAT_INT)
            text += " signed";
        text += " " + photometricName(s.photometric);
        // The sample count is left out where the name implies it, as for RGB with 3. RGB with 4
        // does show it.
        if (s.samples > 1 && !(s.photometric == PHOTOMETRIC_RGB && s.samples == 3)
            && !(s.photometric == PHOTOMETRIC_YCBCR && s.samples == 3))
            text += ", " + std::to_string(s.samples) + " samples a pixel";
        if (s.planar == PLANARCONFIG_SEPARATE && s.samples > 1)
            text += ", separate planes";
        text += compressionName(s.compression);
        return text;
    }

    // The twin's bits of a summary's picture: 8 for one sample a pixel, else 24.
    bool eightBitKind(const Summary& s)
    {
        // Min-is-white gray is left out: its 0 means white, so its values run opposite to the
        // twin's gray levels.
        return s.samples == 1 && (s.photometric == PHOTOMETRIC_MINISBLACK || s.photometric == PHOTOMETRIC_PALETTE);
    }
    bool colourKind(const Summary& s)
    {
        // YCbCr is taken only with JPEG, whose codec can hand out RGB as prepare() asks. The
        // fourth sample of an RGB picture is dropped when its rows are stored.
        return (s.photometric == PHOTOMETRIC_RGB && (s.samples == 3 || s.samples == 4))
            || (s.photometric == PHOTOMETRIC_YCBCR && s.samples == 3 && s.compression == COMPRESSION_JPEG);
    }

    bool fits(const Summary& s, bool expect8)
    {
        if (s.bits != 8 || s.format != SAMPLEFORMAT_UINT || !methodRead(s.compression))
            return false;
        // With separate planes a row holds one colour only, while the row code expects a pixel's
        // samples side by side. With one sample a pixel both arrangements are the same.
        if (s.planar == PLANARCONFIG_SEPARATE && s.samples > 1)
            return false;
        return expect8 ? eightBitKind(s) : colourKind(s);
    }

    // Asks libtiff for the twin's samples: JPEG's YCbCr made RGB by the codec.
    void prepare(TIFF* tif)
    {
        std::uint16_t photometric = 0, compression = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_PHOTOMETRIC, &photometric);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        // Must be set before the scanline or tile size is asked for, because it changes both:
        // libtiff then counts three full samples for each pixel, even where the file stores the
        // colour at a lower resolution.
        if (photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG)
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
} // namespace

bool isTiff(std::span<const std::uint8_t> head)
{
    if (head.size() < 4)
        return false;
    const std::uint8_t* b = head.data();
    // "II" files are little-endian and "MM" files big-endian, so the version number, 42 for
    // classic TIFF or 43 for BigTIFF, has its low byte at offset 2 or at offset 3.
    return (b[0] == 'I' && b[1] == 'I' && (b[2] == 42 || b[2] == 43) && b[3] == 0)
        || (b[0] == 'M' && b[1] == 'M' && b[2] == 0 && (b[3] == 42 || b[3] == 43));
}

bool isTiffSummary(std::span<const std::uint8_t> head)
{
    // The length is tested first, as the marker's 12 bytes at offset 4 are read without a further
    // check. The string's closing zero is not part of the marker.
    return head.size() >= kSummaryBytes && isTiff(head)
        && std::memcmp(head.data() + 4, kMarker, sizeof kMarker - 1) == 0;
}

void readTiffHead(FilePort& files, const FileHandle& file, std::uint64_t fileSize, Bytes& head)
{
    // A summary keeps the file's signature and so passes isTiff() too. The second test makes a
    // repeated call leave it alone.
    if (!isTiff(head) || isTiffSummary(head))
        return;
    Bytes summary(kSummaryBytes, 0);
    std::copy_n(head.begin(), 4, summary.begin());
    std::memcpy(summary.data() + 4, kMarker, sizeof kMarker - 1);
    // Taken from the signature and not from libtiff, so that it is known even when the open below
    // fails and the refusal can say BigTIFF.
    summary[37] = head[2] == 43 || head[3] == 43;

    Client c;
    c.files = &files;
    c.file = &file;
    c.size = fileSize;
    const TiffPtr tif = open(c);
    if (!tif) {
        // The system's reason comes first, then libtiff's own message, then a fixed sentence, so
        // the text is never left out. Byte 39 stays 0, which marks the directory as not read.
        const std::string why = c.error != 0 ? reasonText(c.error)
            : c.message.empty()              ? "its first directory cannot be read"
                                             : c.message;
        summary.insert(summary.end(), why.begin(), why.end());
        head = std::move(summary);
        return;
    }
    // The two sizes have no default in TIFF, so a missing one stays 0, which CheckTiffInput()
    // refuses. For the other tags libtiff fills in the standard's default where there is one.
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1, bits = 1, photometric = 0, planar = 1, compression = 1, format = 1;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    putU32le(&summary[16], width);
    putU32le(&summary[20], height);
    putU16le(&summary[24], samples);
    putU16le(&summary[26], bits);
    putU16le(&summary[28], photometric);
    putU16le(&summary[30], planar);
    putU16le(&summary[32], compression);
    putU16le(&summary[34], format);
    summary[36] = TIFFIsTiled(tif.get()) != 0;
    // This moves libtiff on to the next directory, so it must come after the last question about
    // the first one. A next directory that cannot be read counts as none.
    summary[38] = TIFFReadDirectory(tif.get()) != 0;
    summary[39] = 1;
    head = std::move(summary);
}

StoredPicture tiffStoredPicture(std::span<const std::uint8_t> summary, std::uint64_t fileSize)
{
    // The summary must be one CheckTiffInput() accepted. Any sample count but 1 is taken as 24-bit
    // here, since the check has let through only 3 or 4 of them.
    const Summary s = parse(summary);
    StoredPicture p;
    p.form = StoredForm::Tiff;
    p.bits = s.samples == 1 ? 8 : 24;
    p.width = s.width;
    p.height = s.height;
    p.dataAt = p.bits == 8 ? 54 + 4 * 256 : 54;
    p.fileSize = fileSize;
    return p;
}

std::string tiffFormText(std::span<const std::uint8_t> summary)
{
    // Text that fits any TIFF is given for bytes that are no summary, because parse() would read
    // past the end of a shorter head.
    if (!isTiffSummary(summary))
        return "decoded from TIFF";
    return parse(summary).pages ? "decoded from TIFF, first of several pages" : "decoded from TIFF";
}

bool CheckTiffInput(std::int32_t position, std::span<const std::uint8_t> summary, InputNeeds needs,
                    MessagePort& messages, std::string_view shownPath)
{
    const std::string path(shownPath);
    const Summary s = parse(summary);
    const auto confirm = [&](MessageId text, const std::string& why) {
        messages.show(text, msg::text(MessageId::Confirm), Owner::MainWindow, path + ": " + why);
        return false;
    };
    const auto wrongKind = [&](const std::string& why) {
        messages.show(MessageId::WrongKind, msg::text(MessageId::InputFileCaption) + std::to_string(position),
                      Owner::MainWindow, path + ": " + why);
        return false;
    };
    // Tested first, because the fields of a directory that was not read are all 0 and would be
    // refused as a wrong kind, hiding the real reason.
    if (!s.read)
        return confirm(
            MessageId::HeaderCut,
            (s.big ? "BigTIFF whose first directory cannot be read: " : "TIFF whose first directory cannot be read: ")
                + s.why);
    // The kind is judged before the size, so a 16-bit picture that is also too wide is refused for
    // its depth.
    if (!fits(s, needs.eightBit))
        return wrongKind(describe(s)
                         + (needs.eightBit ? "; this operation reads 8-bit gray and 8-bit palette TIFF: convert it "
                                             "to 8-bit gray, or to an 8-bit BMP"
                                           : "; grayscale reads 8-bit RGB and RGBA TIFF: convert it to 8-bit RGB, "
                                             "or to a 24-bit BMP"));
    if (s.width == 0 || s.height == 0 || s.width > 0xFFFF || s.height > 0xFFFF)
        return confirm(MessageId::SizeOutOfRange,
                       std::to_string(s.width) + " × " + std::to_string(s.height) + " pixels, TIFF");
    return true;
}

bool decodeTiff(FilePort& files, const FileHandle& file, const StoredPicture& picture, Bytes& palette,
                const TwinRowSink& row, StreamFault& fault)
{
    Client c;
    c.files = &files;
    c.file = &file;
    c.size = picture.fileSize;
    const TiffPtr tif = open(c);
    const std::size_t w = picture.width, h = picture.height, stride = picture.stride();
    const auto broken = [&](const std::string& where) {
        fault.error = c.error;
        // A failed read outranks a cut: when both were noted, the system's error is reported and
        // the file is not said to end early.
        fault.cut = c.cut && c.error == 0;
        fault.what = fault.cut ? "TIFF data ends at byte " + std::to_string(c.size) + " (the file's end) " + where
                               : "TIFF data broken " + where + ": "
                + (c.message.empty() ? std::string("a strip or tile cannot be decoded") : c.message);
        return false;
    };
    if (!tif)
        return broken("in its first directory");
    std::uint32_t width = 0, height = 0;
    std::uint16_t samples = 1;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
    // The check read the directory before; a file rewritten since reads otherwise.
    if (width != w || height != h || (samples == 1) != (picture.bits == 8)) {
        // fault.what stays empty here; the error code alone says that the file changed.
        fault.error = fileerr::kChanged;
        return false;
    }
    // Comes ahead of the size questions below, which depend on the colour mode it sets.
    prepare(tif.get());
    palette.clear();
    std::uint16_t photometric = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric);
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    // The three arrays belong to libtiff and hold one entry for each value of an 8-bit sample, so
    // 256. Any other picture leaves the palette empty.
    if (photometric == PHOTOMETRIC_PALETTE && TIFFGetField(tif.get(), TIFFTAG_COLORMAP, &red, &green, &blue) != 0) {
        // Colour maps hold 16 bits a colour; some writers put 8-bit values there, which a map
        // of no value above 255 shows.
        bool wide = false;
        // The whole map is looked through before any entry is converted, since a single large
        // value decides the shift for all of them.
        for (int i = 0; i < 256; ++i)
            wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        // A 16-bit entry of 0xFF00 becomes 255 by losing its low byte. In a map with no value
        // above 255, 200 stays 200 where the shift would make it 0.
        const int shift = wide ? 8 : 0;
        for (int i = 0; i < 256; ++i)
            palette.insert(
                palette.end(),
                { std::uint8_t(red[i] >> shift), std::uint8_t(green[i] >> shift), std::uint8_t(blue[i] >> shift) });
    }

    const std::size_t in = samples; // bytes a pixel as libtiff gives them, JPEG's YCbCr made RGB
    // One buffer serves all the rows. put() writes only the pixels, so the padding keeps its
    // zeros, and the sink must take what it needs before it returns.
    Bytes line(stride, 0);
    const auto put = [&](const std::uint8_t* src) {
        if (in == 1) {
            std::memcpy(line.data(), src, w);
        } else {
            // Turns red, green, blue into the twin's blue, green, red: 10, 20, 30 is stored as 30,
            // 20, 10. Stepping by `in` passes over a fourth sample where there is one.
            for (std::size_t x = 0; x < w; ++x, src += in) {
                line[3 * x] = src[2];
                line[3 * x + 1] = src[1];
                line[3 * x + 2] = src[0];
            }
        }
        return row(line);
    };
    const auto inRow = [&](std::size_t y) {
        return "in row " + std::to_string(y + 1) + " of " + std::to_string(h) + " from the top";
    };

    if (!TIFFIsTiled(tif.get())) {
        const tmsize_t scanline = TIFFScanlineSize(tif.get());
        // put() reads w * in bytes from the source, so a shorter scanline is refused first. For
        // 100 RGB pixels it must have at least 300 bytes.
        if (scanline < 0 || std::size_t(scanline) < w * in)
            return broken("in its first directory");
        Bytes source(static_cast<std::size_t>(scanline));
        // Rows are asked for in rising order, the way compressed strips decode; going back would
        // make libtiff start the strip again.
        for (std::size_t y = 0; y < h; ++y) {
            if (TIFFReadScanline(tif.get(), source.data(), static_cast<std::uint32_t>(y), 0) < 0)
                return broken(inRow(y));
            if (!put(source.data()))
                return false;
        }
        return true;
    }

    std::uint32_t tileW = 0, tileH = 0;
    TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tileW);
    TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &tileH);
    const tmsize_t tileSize = TIFFTileSize(tif.get());
    // Zero tile sizes must be stopped here: the width divides below, and a height of 0 would keep
    // the loop over the bands from ever advancing. The last test makes sure a decoded tile holds
    // all the bytes copied from it.
    if (tileW == 0 || tileH == 0 || tileSize <= 0 || std::size_t(tileSize) < std::size_t(tileW) * tileH * in)
        return broken("in its first directory");
    // Rounded up, so a partly used tile at the right edge counts. A width of 1000 with tiles of
    // 256 gives 1255 / 256 = 4.
    const std::size_t across = (w + tileW - 1) / tileW;
    // One row of tiles at a time: its rows, the tiles' pixels put side by side.
    Bytes tile(static_cast<std::size_t>(tileSize));
    // Sized for whole tiles, as libtiff delivers edge tiles at full size, filler included. In that
    // example a band row holds 1024 pixels, of which put() takes the first 1000.
    Bytes band(std::size_t(tileH) * across * tileW * in);
    const std::size_t bandStride = across * tileW * in;
    for (std::size_t top = 0; top < h; top += tileH) {
        for (std::size_t t = 0; t < across; ++t) {
            const ttile_t index = TIFFComputeTile(tif.get(), static_cast<std::uint32_t>(t * tileW),
                                                  static_cast<std::uint32_t>(top), 0, 0);
            // The row named is the band's first, not the exact place of the damage. Rows of the
            // bands above have already gone to the sink.
            if (TIFFReadEncodedTile(tif.get(), index, tile.data(), tileSize) < 0)
                return broken(inRow(top) + ", in its tile " + std::to_string(t + 1) + " of " + std::to_string(across)
                              + " across");
            // Puts row y of tile t beside its neighbours. With 256-pixel RGB tiles, four across,
            // row 2 of the second tile goes from byte 1536 of the tile to 2 * 3072 + 768 = 6912 of
            // the band.
            for (std::size_t y = 0; y < tileH; ++y)
                std::memcpy(band.data() + y * bandStride + t * tileW * in, tile.data() + y * tileW * in, tileW * in);
        }
        // The last band may reach below the picture. With 600 rows and tiles 256 high, the third
        // band starts at 512 and gives only 88 rows.
        for (std::size_t y = 0; y < tileH && top + y < h; ++y)
            if (!put(band.data() + y * bandStride))
                return false;
    }
    return true;
}

} // namespace velmora
