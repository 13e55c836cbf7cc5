/*
 * Writes TIFF files through libtiff and decodes them again. encodeTiff writes to a path in a
 * temporary folder, one directory for each page, and returns the finished file's bytes. makeTiff8
 * and makeTiff24 give it callbacks that turn bottom-up pixel functions into top-down rows, while
 * tiffRgba takes TIFF bytes back to packed pixels through a temporary file of its own.
 */
#include "tests/support/tiff_builder.h"

#include "tests/support/fakes.h"
#include "tests/support/rgb_rows.h"

#include <stdexcept>
#include <tiffio.h>
#include <vector>

namespace velmora::test {

Bytes encodeTiff(int width, int height, const TiffStyle& style, const TiffRow& row,
                 std::span<const std::uint8_t> palette)
{
    TempDir dir;
    const std::string path = dir / "made.tif";
    TIFF* tif = TIFFOpen(path.c_str(), style.big ? "w8" : "w");
    if (tif == nullptr)
        throw std::runtime_error("libtiff cannot write " + path);
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    // Bits are rounded up to whole bytes: 5 pixels of one 1-bit sample take (5 + 7) / 8 = 1 byte.
    const std::size_t rowBytes = (std::size_t(width) * style.samples * style.bits + 7) / 8;
    // TIFFWriteDirectory ends a page and starts an empty directory, so the tags are set again for
    // each one.
    for (int page = 0; page < style.pages; ++page) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, style.samples);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, style.bits);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, style.sampleFormat);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, style.photometric);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, style.planar);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, style.compression);
        // RGB accounts for three samples; the fourth has to be declared, here as alpha that is not
        // multiplied into the colours.
        if (style.samples == 4 && style.photometric == PHOTOMETRIC_RGB) {
            const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
            TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
        }
        // libtiff knows the JPEG tags only once the compression is set, so this must follow
        // TIFFTAG_COMPRESSION. JPEGCOLORMODE_RGB lets the rows stay RGB, with libtiff converting
        // them to YCbCr.
        if (style.compression == COMPRESSION_JPEG) {
            TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
            if (style.photometric == PHOTOMETRIC_YCBCR)
                TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        }
        std::vector<std::uint16_t> map(3 * 256, 0);
        if (style.photometric == PHOTOMETRIC_PALETTE) {
            // The colour map is three tables of 256 entries, all reds first, so colour 2 goes to
            // map[2], map[258] and map[514]. Multiplying by 257 stretches 8 bits to 16: 255
            // becomes 65535. Entries past the palette stay 0.
            for (std::size_t i = 0; 3 * i + 2 < palette.size() && i < 256; ++i)
                for (std::size_t c = 0; c < 3; ++c)
                    map[c * 256 + i] = static_cast<std::uint16_t>(palette[3 * i + c] * 257);
            TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
        }
        if (style.pages > 1) {
            TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
            TIFFSetField(tif, TIFFTAG_PAGENUMBER, page, style.pages);
        }
        if (style.tile == 0) {
            TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, style.rowsPerStrip);
            Bytes line(rowBytes);
            for (int y = 0; y < height; ++y) {
                row(y, line);
                TIFFWriteScanline(tif, line.data(), static_cast<std::uint32_t>(y), 0);
            }
        } else {
            const auto t = static_cast<std::uint32_t>(style.tile);
            TIFFSetField(tif, TIFFTAG_TILEWIDTH, t);
            TIFFSetField(tif, TIFFTAG_TILELENGTH, t);
            // The whole picture, then each tile cut from it: the tests' pictures are small.
            Bytes all(rowBytes * h);
            for (int y = 0; y < height; ++y)
                row(y, { all.data() + y * rowBytes, rowBytes });
            // Tiles are cut in whole bytes, so samples × bits must be a multiple of 8 here: 3
            // samples of 8 bits give 3 bytes a pixel.
            const std::size_t pixel = std::size_t(style.samples) * style.bits / 8;
            Bytes tile(std::size_t(t) * t * pixel);
            for (std::uint32_t ty = 0; ty < h; ty += t)
                for (std::uint32_t tx = 0; tx < w; tx += t) {
                    // Tiles at the right and bottom edges may be only partly covered, and clearing
                    // keeps the previous tile's pixels out of the rest: with width 20 and tiles of
                    // 16, the second tile has 4 picture columns and 12 of zeros.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (std::uint32_t y = 0; y < t && ty + y < h; ++y)
                        for (std::uint32_t x = 0; x < t && tx + x < w; ++x)
                            std::copy_n(&all[(ty + y) * rowBytes + (tx + x) * pixel], pixel,
                                        &tile[(std::size_t(y) * t + x) * pixel]);
                    TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0);
                }
        }
        TIFFWriteDirectory(tif);
    }
    // Closing writes out what libtiff still holds, so the file is read only afterwards, while dir
    // still exists.
    TIFFClose(tif);
    return readFile(path);
}

std::vector<std::uint32_t> tiffRgba(const Bytes& tiff, int width, int height)
{
    TempDir dir;
    writeFile(dir / "read.tif", tiff);
    TIFF* tif = TIFFOpen((dir / "read.tif").c_str(), "r");
    std::vector<std::uint32_t> pixels(std::size_t(width) * height);
    // libtiff's raster starts at the bottom row by default; ORIENTATION_TOPLEFT puts the top row
    // first.
    if (tif == nullptr
        || !TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                      pixels.data(), ORIENTATION_TOPLEFT, 0))
        throw std::runtime_error("libtiff cannot read back a TIFF it wrote");
    TIFFClose(tif);
    return pixels;
}

Bytes makeTiff8(int width, int height, const Pixel8& pixel, const TiffStyle& style,
                std::span<const std::uint8_t> palette)
{
    return encodeTiff(
        width, height, style,
        [&](int y, std::span<std::uint8_t> b) {
            // With height 4, TIFF row 0 takes pixel row 3.
            for (int x = 0; x < width; ++x)
                b[static_cast<std::size_t>(x)] = pixel(x, height - 1 - y);
        },
        palette);
}

Bytes makeTiff24(int width, int height, const Pixel24& pixel, const TiffStyle& style, const Pixel8& extra)
{
    // This is also putRgbRow's step from pixel to pixel, so style.samples must be 3 or 4; extra is
    // called only for 4.
    const std::size_t channels = static_cast<std::size_t>(style.samples);
    return encodeTiff(width, height, style, [&](int y, std::span<std::uint8_t> b) {
        putRgbRow(b, y, width, height, channels, pixel, extra);
    });
}

} // namespace velmora::test
