// make_seeds DIR: writes a seed corpus for every fuzz target, from BMPs built by our own code.
// Each seed starts with the option bytes the targets read, then the file.

#include "tests/support/bmp_builder.h"
#include "tests/support/png_builder.h"

#include <filesystem>
#include <iterator>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace {
// The options come by value because that copy becomes the seed: the file's bytes are appended to
// it and the whole is written out. With empty options the seed is the file alone.
void seed(const std::string& dir, const std::string& name, Bytes options, const Bytes& file)
{
    // Makes missing parents too and accepts a folder that already stands, so each call can name
    // its target's folder without a step to set it up.
    std::filesystem::create_directories(dir);
    options.insert(options.end(), file.begin(), file.end());
    writeFile(dir + "/" + name, options);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
        return 64;
    const std::string root = argv[1];
    // The cast keeps the low 8 bits, but for x up to 11 and row up to 8 the sum stays at or below
    // 77 + 104 = 181, so no value wraps.
    const auto g = [](int x, int row) { return std::uint8_t(x * 7 + row * 13); };
    const auto c = [](int x, int row) { return Bgr{ std::uint8_t(x), std::uint8_t(row), std::uint8_t(x ^ row) }; };
    // BMP rows are padded to 4 bytes, and these widths vary the padding: 3, 1, 3 and 0 bytes at 8
    // bits a pixel, 1, 3, 1 and 0 at 24 bits.
    for (int w : { 1, 3, 5, 8 })
        for (int h : { 1, 4 }) {
            const std::string tag = std::to_string(w) + "x" + std::to_string(h);
            seed(root + "/gray", tag, { 0, 0, 0, 0 }, makeBmp24(w, h, c));
            seed(root + "/reduce", tag, { 4, 0, 0, 0 }, makeBmp8(w, h, g));
            seed(root + "/tiles", tag, { 3, 3, 3, 0 }, makeBmp8(w, h, g));
            seed(root + "/histogram", tag, { 25, 1, 0, 0 }, makeBmp8(w, h, g));
        }
    seed(root + "/tiles", "12x9", { 4, 4, 4, 0 }, makeBmp8(12, 9, g));

    // The stored forms Velmora decodes: RLE8 with every escape, top-down rows, 32-bit pixels.
    const auto patchy = [](int x, int row) { return std::uint8_t(row % 3 == 1 || (x > 2 && x < 7) ? 0 : x / 3 + row); };
    const Rle8Style styles[] = {
        {}, { .deltas = true }, { .endLinesEarly = true, .lastEndOfLine = false }, { .deltas = true, .endEarly = true }
    };
    // A style's place in the array names its seeds, rle8-0 to rle8-3, so a new style belongs at
    // the end if the old names are to keep their content.
    for (std::size_t i = 0; i < std::size(styles); ++i) {
        const std::string tag = "rle8-" + std::to_string(i);
        // In 11 by 7 pixels patchy blanks rows 1 and 4 whole and columns 3 to 6 of the others,
        // which leaves long stretches of equal pixels beside changing ones.
        seed(root + "/reduce", tag, { 2, 0, 0, 0 }, makeRle8(11, 7, patchy, styles[i]));
        seed(root + "/tiles", tag, { 3, 2, 3, 0 }, makeRle8(12, 9, patchy, styles[i]));
        seed(root + "/histogram", tag, { 25, 1, 0, 0 }, makeRle8(11, 7, patchy, styles[i]));
    }
    // Streams that break: a run past its row, a delta past the picture, an escape cut short.
    Bytes broken = makeRle8(5, 3, g);
    // The pixel data starts at 14 + 40 + 256 * 4 = 1078, behind the two headers and the palette.
    // Its first byte is a run's length, and 9 overruns a row of 5 pixels.
    broken[1078] = 9;
    seed(root + "/reduce", "rle8-run-past-row", { 2, 0, 0, 0 }, broken);
    Bytes cutShort = makeRle8(5, 3, patchy, { .deltas = true });
    // Only the tail goes: the header still describes the whole stream, so a reader finds the
    // damage at the end of the data and not before.
    cutShort.resize(cutShort.size() - 3);
    seed(root + "/histogram", "rle8-cut", { 25, 1, 0, 0 }, cutShort);
    seed(root + "/tiles", "rle8-cut", { 2, 2, 2, 0 }, cutShort);
    seed(root + "/reduce", "topdown", { 2, 0, 0, 0 }, storedTopDown(makeBmp8(7, 5, g)));
    seed(root + "/tiles", "topdown", { 3, 2, 3, 0 }, storedTopDown(makeBmp8(12, 9, g)));
    seed(root + "/histogram", "topdown", { 25, 1, 0, 0 }, storedTopDown(makeBmp8(7, 5, g)));
    seed(root + "/gray", "topdown", { 0, 0, 0, 0 }, storedTopDown(makeBmp24(5, 4, c)));
    seed(root + "/gray", "rgb32", { 0, 0, 0, 0 }, makeBmp32(5, 4, c));
    seed(root + "/gray", "bitfields32", { 0, 0, 0, 0 }, storedTopDown(makeBmp32(3, 2, c, 3, 124)));
    // The readers of other formats take the file alone.
    const Bytes palette = { 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255 };
    seed(root + "/png", "gray", {}, makePng8(7, 5, g));
    // The pixels stay within 0 to 3, as the palette's 12 bytes make four entries of three. At 9 by
    // 6 the picture is no whole number of the 8 by 8 blocks PNG interlaces by, so its passes
    // differ in size.
    seed(root + "/png", "palette-interlaced", {},
         makePng8(
             9, 6, [](int x, int row) { return std::uint8_t((x + row) % 4); }, { .colour = 3, .interlace = true },
             palette));
    seed(root + "/png", "rgba", {}, makePng24(5, 4, c, { .colour = 6 }));
    // A 5 × 3 gray TIFF in one uncompressed strip, its directory after the pixels: libtiff's
    // writer lives with the tests.
    Bytes tiff = { 'I', 'I', 42, 0, 24, 0, 0, 0 };
    // 5 * 3 = 15 pixels and one byte of padding: the directory then starts at 8 + 16 = 24, the
    // offset the header gives, and on an even one as TIFF asks.
    for (int i = 0; i < 16; ++i)
        tiff.push_back(static_cast<std::uint8_t>(i * 15));
    // Each row is a tag, a field type and a value, with the tags ascending as TIFF requires. Tag
    // 273 puts the strip at offset 8, right behind the header, and 279 gives it 15 bytes, the
    // padding left out.
    const std::uint16_t entries[][3] = { { 256, 3, 5 }, { 257, 3, 3 }, { 258, 3, 8 }, { 259, 3, 1 }, { 262, 3, 1 },
                                         { 273, 4, 8 }, { 277, 3, 1 }, { 278, 3, 3 }, { 279, 4, 15 } };
    // The number of entries goes first, as 16 bits with the low byte in front; it is taken from
    // the array, so a new entry needs no change here.
    tiff.insert(tiff.end(), { std::uint8_t(std::size(entries)), 0 });
    for (const auto& [tag, type, value] : entries) {
        // A directory entry is 12 bytes, low byte first: tag, type, a count of 1 in four bytes,
        // then the value in four. Tag 273 is 0x0111 and is written 11 01. The value's upper half
        // is zero, so the same bytes serve 16-bit and 32-bit types.
        const std::uint8_t e[12] = { std::uint8_t(tag),
                                     std::uint8_t(tag >> 8),
                                     std::uint8_t(type),
                                     0,
                                     1,
                                     0,
                                     0,
                                     0,
                                     std::uint8_t(value),
                                     std::uint8_t(value >> 8),
                                     0,
                                     0 };
        tiff.insert(tiff.end(), std::begin(e), std::end(e));
    }
    // The offset of the next directory; zero ends the chain.
    tiff.insert(tiff.end(), { 0, 0, 0, 0 });
    seed(root + "/tiff", "gray-strip", {}, tiff);
    seed(root + "/template", "gray", { 3, 2, 0, 0 }, makeTemplate());
    Bytes shortTemplate = makeTemplate();
    shortTemplate.resize(60);
    seed(root + "/template", "short", { 1, 1, 0, 0 }, shortTemplate);
    return 0;
}
