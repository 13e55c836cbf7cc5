/*
 * Builds BMP files in memory from a callback that gives each pixel, and stores and reads files for
 * the tests. The makers start from bmpHeader, append the pixel data and overwrite the header
 * fields in which their format differs. Callbacks are asked by stored row, so row 0 is the bottom
 * of the picture in the files built here. The RLE8 encoder asks for the same pixel several times,
 * so its callback must give the same answer each time.
 */
#include "tests/support/bmp_builder.h"

#include "engine/input/bmp_layout.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <sys/stat.h>

namespace velmora::test {

// Fields go to fixed offsets without a length check, so headerBytes must be at least 46, or 50 for
// 8 bits. Bits other than 8 are sized as three bytes a pixel.
Bytes bmpHeader(int width, int height, int bits, std::size_t headerBytes)
{
    Bytes b(headerBytes, 0);
    const std::size_t stride = rowStride(static_cast<std::size_t>(width) * (bits == 8 ? 1 : 3));
    // For 5 x 2 pixels of 24 bits, a row of 15 bytes is stored as 16, the image is 32 and the file
    // with a 54-byte header 86.
    const std::uint64_t image = std::uint64_t(stride) * static_cast<std::uint64_t>(height);
    b[0] = 'B';
    b[1] = 'M';
    putU32le(&b[2], headerBytes + image);
    putU32le(&b[10], headerBytes);
    putU32le(&b[14], 40);
    putU32le(&b[18], static_cast<std::uint32_t>(width));
    putU32le(&b[22], static_cast<std::uint32_t>(height));
    putU16le(&b[26], 1);
    putU16le(&b[28], static_cast<std::uint32_t>(bits));
    putU32le(&b[34], image);
    putU32le(&b[38], 2835); // 72 dots an inch
    putU32le(&b[42], 2835);
    if (bits == 8) {
        putU32le(&b[46], 256);
        // Stops before an entry that would not fit whole: with 60 header bytes only entry 0, at 54
        // to 57, is written. The fourth byte of an entry stays 0.
        for (std::size_t i = 0; i < 256 && 54 + 4 * i + 3 < headerBytes; ++i)
            b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<std::uint8_t>(i);
    }
    return b;
}

void appendRow(Bytes& file, std::span<const std::uint8_t> pixels, std::uint8_t fill)
{
    file.insert(file.end(), pixels.begin(), pixels.end());
    // The size already includes the pixels here, so only the padding is added: one byte after 15,
    // none after 16.
    file.resize(file.size() + rowStride(pixels.size()) - pixels.size(), fill);
}

Bytes makeBmp24(int width, int height, const Pixel24& pixel)
{
    Bytes b = bmpHeader(width, height, 24, 54);
    Bytes row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (int x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            row.insert(row.end(), { p.b, p.g, p.r });
        }
        appendRow(b, row, 0xAB);
    }
    return b;
}

Bytes makeBmp8WithHeader(int width, int height, std::size_t headerBytes, const Pixel8& pixel)
{
    // Header bytes beyond the palette stay 0, and the pixel offset field follows headerBytes, so a
    // longer header just moves the pixels back.
    Bytes b = bmpHeader(width, height, 8, headerBytes);
    Bytes row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (int x = 0; x < width; ++x)
            row.push_back(pixel(x, y));
        appendRow(b, row, 0xAB);
    }
    return b;
}

// 1078 is 14 for the file header, 40 for the info header and 4 x 256 for the palette.
Bytes makeBmp8(int width, int height, const Pixel8& pixel) { return makeBmp8WithHeader(width, height, 1078, pixel); }

Bytes makeTemplate(std::uint32_t marker)
{
    // With no pixels the size fields would be 1078 and 0; both are replaced by the marker.
    Bytes b = bmpHeader(0, 0, 8, 1078);
    putU32le(&b[2], marker);
    putU32le(&b[34], marker);
    return b;
}

// Each turn of the loop writes one code and moves on, trying in order: end of row, early end of
// bitmap, early end of line, delta, and last a run or raw pixels.
Bytes encodeRle8(int width, int height, const Pixel8& pixel, const Rle8Style& style)
{
    // Each row's first pixel that is not 0 and the end of its last, and the last row holding one.
    std::vector<int> firstSet(std::size_t(height), width), endSet(std::size_t(height), 0);
    // Stays -1 for a picture of zeros only, so restZero is true from the first pixel.
    int lastRowSet = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixel(x, y) != 0) {
                firstSet[std::size_t(y)] = std::min(firstSet[std::size_t(y)], x);
                endSet[std::size_t(y)] = x + 1;
                lastRowSet = y;
            }
    // Tells whether pixels x to toX - 1 of row y are 0. Short of the row's end it knows only the
    // zeros before the first set pixel, so such calls start at x = 0. In 0 0 7 0 0, (3, 5) and (0,
    // 2) give true, but (3, 4) gives false.
    const auto zeroFrom = [&](int x, int y, int toX) {
        return toX == width ? x >= endSet[std::size_t(y)] : toX <= firstSet[std::size_t(y)] || x >= toX;
    };
    const auto restZero = [&](int x, int y) { return y > lastRowSet || (y == lastRowSet && zeroFrom(x, y, width)); };
    Bytes s;
    const auto put = [&](std::initializer_list<int> bytes) {
        for (const int b : bytes)
            s.push_back(static_cast<std::uint8_t>(b));
    };
    int x = 0, y = 0;
    while (y < height) {
        // Comes first, so the pixel lookups below stay inside the row.
        if (x == width) {
            if (y + 1 < height || style.lastEndOfLine)
                put({ 0, 0 });
            x = 0;
            ++y;
            continue;
        }
        // Writes the end of bitmap whatever endOfBitmap says, as a decoder needs it to know that
        // the rest is skipped.
        if (style.endEarly && restZero(x, y)) {
            put({ 0, 1 });
            return s;
        }
        // The top row is left out, so lastEndOfLine alone decides about its end of line.
        if (style.endLinesEarly && y + 1 < height && zeroFrom(x, y, width)) {
            put({ 0, 0 });
            x = 0;
            ++y;
            continue;
        }
        if (style.deltas && pixel(x, y) == 0) {
            // Going up one row keeps x, which skips the rest of this row and the start of the
            // next; both must be 0. With width 6 and x = 2 these are pixels 2 to 5 here and 0 to 1
            // above.
            if (y + 1 < height && zeroFrom(x, y, width) && zeroFrom(0, y + 1, x)) {
                put({ 0, 2, 0, 1 });
                ++y;
                continue;
            }
            int n = 0;
            while (x + n < width && n < 255 && pixel(x + n, y) == 0)
                ++n;
            // One or two zeros are not worth a four-byte delta and fall through to the runs.
            if (n >= 3) {
                put({ 0, 2, n, 0 });
                x += n;
                continue;
            }
        }
        const std::uint8_t v = pixel(x, y);
        int run = 1;
        while (x + run < width && run < 255 && pixel(x + run, y) == v)
            ++run;
        // Raw pixels up to where three alike begin: at least three of them, or it is no absolute run.
        int raw = 0;
        // For 1 2 3 4 4 4 this stops at raw = 3, leaving the three 4s to a run.
        while (x + raw < width && raw < 255
               && !(raw >= 3 && x + raw + 2 < width && pixel(x + raw, y) == pixel(x + raw + 1, y)
                    && pixel(x + raw, y) == pixel(x + raw + 2, y)))
            ++raw;
        // Raw counts below 3 cannot be stored, since 0 followed by 0, 1 or 2 means end of line,
        // end of bitmap or delta. A row ending in 5 6 thus gives 1 5 and 1 6.
        if (run >= 3 || raw < 3) {
            put({ run, v });
            x += run;
            continue;
        }
        put({ 0, raw });
        for (int i = 0; i < raw; ++i)
            s.push_back(pixel(x + i, y));
        // Raw pixels fill whole 16-bit words: 1 2 3 becomes 0 3 1 2 3 0.
        if (raw % 2 != 0)
            s.push_back(0);
        x += raw;
    }
    if (style.endOfBitmap)
        put({ 0, 1 });
    return s;
}

Bytes makeRle8(int width, int height, const Pixel8& pixel, const Rle8Style& style)
{
    Bytes b = bmpHeader(width, height, 8, 1078);
    const Bytes stream = encodeRle8(width, height, pixel, style);
    // b still holds only the header, so this sum must be made before the stream is inserted.
    putU32le(&b[2], b.size() + stream.size());
    putU32le(&b[30], 1);
    putU32le(&b[34], stream.size());
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

Bytes storedTopDown(const Bytes& bottomUp)
{
    const std::size_t start = u16le(&bottomUp[10]);
    const std::size_t width = u16le(&bottomUp[18]), height = u16le(&bottomUp[22]);
    // The bits field is turned into bytes a row before rounding: 5 pixels of 24 bits give 15,
    // stored as 16.
    const std::size_t stride = rowStride(width * u16le(&bottomUp[28]) / 8);
    Bytes b(bottomUp.begin(), bottomUp.begin() + static_cast<std::ptrdiff_t>(start));
    // A height of 3 is stored as 0xFFFFFFFD, which is -3 when read as signed.
    putU32le(&b[22], static_cast<std::uint32_t>(-static_cast<std::int32_t>(height)));
    // The test comes before the decrement, so r runs from height - 1 down to 0 and a height of 0
    // copies nothing.
    for (std::size_t r = height; r-- > 0;) {
        const auto row = bottomUp.begin() + static_cast<std::ptrdiff_t>(start + r * stride);
        b.insert(b.end(), row, row + static_cast<std::ptrdiff_t>(stride));
    }
    return b;
}

Bytes makeBmp32(int width, int height, const Pixel24& pixel, std::uint32_t compression, std::uint32_t info,
                std::uint8_t alpha)
{
    // Only a 40-byte info header has its three masks behind it: 14 + 40 + 12 = 66. Longer ones
    // hold the masks inside.
    const std::size_t headerBytes = 14 + info + (compression == 3 && info == 40 ? 12 : 0);
    // Asks for 24 bits to get a header without palette; the fields that depend on depth are
    // overwritten below.
    Bytes b = bmpHeader(width, height, 24, headerBytes);
    const std::size_t image = 4 * std::size_t(width) * std::size_t(height);
    putU32le(&b[2], headerBytes + image);
    putU32le(&b[14], info);
    putU16le(&b[28], 32);
    putU32le(&b[30], compression);
    putU32le(&b[34], image);
    if (compression == 3) {
        putU32le(&b[54], 0x00FF0000);
        putU32le(&b[58], 0x0000FF00);
        putU32le(&b[62], 0x000000FF);
        // Offset 66 lies inside the header only from an info length of 56 on.
        if (info >= 56)
            putU32le(&b[66], 0xFF000000);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            // Four bytes a pixel always make whole words, so no row needs padding.
            b.insert(b.end(), { p.b, p.g, p.r, alpha });
        }
    return b;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t n)
{
    if (at >= b.size())
        return {};
    // Limits n to what is left before adding it to at, so the default SIZE_MAX cannot overflow.
    n = std::min(n, b.size() - at);
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a failed open as well, since writing to a stream in a failed state leaves it failed.
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    Bytes b;
    // Stream buffer iterators take the bytes as they are, without skipping white space.
    b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return b;
}

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

Bytes noisyBmp8(int width, int height, unsigned seed, std::size_t headerBytes)
{
    std::mt19937 rng(seed);
    // Values are drawn in advance, so a pixel's value does not depend on the order in which the
    // callback is asked.
    std::vector<std::uint8_t> px(std::size_t(width) * std::size_t(height));
    for (auto& p : px)
        p = std::uint8_t(rng());
    return makeBmp8WithHeader(width, height, headerBytes, [&](int x, int row) {
        return px[std::size_t(row) * std::size_t(width) + std::size_t(x)];
    });
}

} // namespace velmora::test
