/*
 * Encodes pictures to PNG in memory through libpng. encodePng does the whole encoding, asking a
 * callback for the rows and collecting libpng's output in a byte vector; makePng8 and makePng24
 * supply callbacks that turn bottom-up pixel functions into PNG's top-down rows.
 */
#include "tests/support/png_builder.h"

#include "tests/support/rgb_rows.h"

#include <png.h>
#include <vector>

namespace velmora::test {

namespace {
    void append(png_structp png, png_bytep data, std::size_t n)
    {
        Bytes& out = *static_cast<Bytes*>(png_get_io_ptr(png));
        out.insert(out.end(), data, data + n);
    }
    void noFlush(png_structp) { }
} // namespace

Bytes encodePng(int width, int height, const PngStyle& style, const PngRow& row, std::span<const std::uint8_t> palette)
{
    Bytes out;
    // libpng's own error handling: with no jump set, an encoder fault aborts the test program.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, append, noFlush);
    png_set_compression_level(png, style.level);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), style.depth,
                 style.colour, style.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours;
    // Three bytes make one colour and an incomplete triple at the end is dropped: 7 bytes give 2
    // colours.
    for (std::size_t i = 0; i + 2 < palette.size(); i += 3)
        colours.push_back(png_color{ palette[i], palette[i + 1], palette[i + 2] });
    if (!colours.empty())
        png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    png_write_info(png, info);
    // Adam7 gives 7 passes, and libpng expects the full set of rows in each, picking the pixels it
    // needs; otherwise there is 1. An interlaced picture therefore calls row 7 times for the same
    // y, and it must give the same bytes each time.
    const int passes = png_set_interlace_handling(png);
    const std::size_t bytes = png_get_rowbytes(png, info);
    Bytes line(bytes);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            row(y, line);
            png_write_row(png, line.data());
        }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes makePng8(int width, int height, const Pixel8& pixel, const PngStyle& style, std::span<const std::uint8_t> palette)
{
    return encodePng(
        width, height, style,
        [&](int y, std::span<std::uint8_t> b) {
            // The flip: with height 3, PNG row 0 takes pixel row 2.
            for (int x = 0; x < width; ++x)
                b[static_cast<std::size_t>(x)] = pixel(x, height - 1 - y);
        },
        palette);
}

Bytes makePng24(int width, int height, const Pixel24& pixel, const PngStyle& style, const Pixel8& alpha)
{
    // Colour type 6 has a fourth sample, and putRgbRow calls alpha only then.
    const std::size_t channels = style.colour == 6 ? 4 : 3;
    return encodePng(width, height, style,
                     [&](int y, std::span<std::uint8_t> b) { putRgbRow(b, y, width, height, channels, pixel, alpha); });
}

} // namespace velmora::test
