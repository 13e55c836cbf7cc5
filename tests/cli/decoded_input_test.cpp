// Inputs stored in the forms other programs write (RLE8, top-down, 32-bit, PNG) give, in every
// operation that takes them, the very bytes their uncompressed bottom-up twin gives.

#include "engine/input/bmp_layout.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/png_builder.h"
#include "tests/support/run_batch.h"
#include "tests/support/tiff_builder.h"

#include <algorithm>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <ostream>

namespace velmora::test {
namespace {

    // Every file a run left in its folder, by name: a temporary one left behind shows too.
    std::vector<std::pair<std::string, Bytes>> outputsOf(const TempDir& dir, const std::string& input)
    {
        // expectSameOutputs pairs two of these lists by index, so it relies on dir.names() listing
        // both folders in the same order. The input and the template are left out because run()
        // put them there, not the program.
        std::vector<std::pair<std::string, Bytes>> files;
        for (const std::string& name : dir.names())
            if (name != input && name != "BmpHeadBase.dat")
                files.emplace_back(name, readFile(dir / name));
        return files;
    }

    // Runs `args` on `input`, named `name`, in a folder of its own; the outputs it left there.
    std::vector<std::pair<std::string, Bytes>> run(const Bytes& input, const std::vector<std::string>& args,
                                                   const std::string& name = "in.bmp")
    {
        TempDir dir;
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        writeFile(dir / name, input);
        std::vector<std::string> all = args;
        all.push_back(name);
        const BatchResult r = runBatch(dir.path(), all);
        // EXPECT_ and not ASSERT_, which returns without a value and so does not compile in a
        // function that returns one. After a failure the list is still handed back for the caller
        // to compare.
        EXPECT_EQ(r.status, 0) << r.err;
        return outputsOf(dir, name);
    }

    // Runs the same arguments on the input and on its uncompressed twin, each in its own folder,
    // and compares names and bytes file by file. The twin is stored as in.bmp whatever `name` is.
    // A failed ASSERT_ ends this call only; the caller goes on with its next arguments.
    void expectSameOutputs(const Bytes& input, const Bytes& twin, const std::vector<std::string>& args,
                           const std::string& name = "in.bmp")
    {
        const auto expected = run(twin, args);
        // Two empty lists would compare equal, so a twin that gives no output has to fail here.
        ASSERT_FALSE(expected.empty());
        auto got = run(input, args, name);
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, expected[i].first);
            // A table's column is headed by its input's name, which is the one difference allowed.
            if (got[i].first.ends_with(".tsv")) {
                // Only the first occurrence is swapped, in.png for in.bmp for instance. When the
                // input is itself called in.bmp the replacement changes nothing.
                std::string text(got[i].second.begin(), got[i].second.end());
                if (const std::size_t at = text.find(name); at != std::string::npos)
                    text.replace(at, name.size(), "in.bmp");
                got[i].second.assign(text.begin(), text.end());
            }
            // EXPECT_TRUE keeps the message to the file's name; EXPECT_EQ would print bytes of
            // both files as well.
            EXPECT_TRUE(got[i].second == expected[i].second) << got[i].first << " differs from its twin's";
        }
    }

    // `pixel` counts its rows from the bottom, in the order a bottom-up BMP stores them. `style`
    // only steers makeRle8; the other tests take just the size and the pixels.
    struct Picture8
    {
        const char* name;
        int w, h;
        Pixel8 pixel;
        Rle8Style style;
    };
    void PrintTo(const Picture8& p, std::ostream* os) { *os << p.name; }

    // Neighbours in a row differ by 37 modulo 256, so none are equal and RLE8 finds no runs: row 0
    // starts 1, 38, 75. Values wrap, so x = 7 gives 260 - 256 = 4.
    std::uint8_t ramp(int x, int row) { return static_cast<std::uint8_t>(x * 37 + row * 11 + 1); }
    // Stretches of 0 within rows, rows of 0 and runs, for deltas and early ends of line.
    std::uint8_t patchy(int x, int row)
    {
        // Row 0 of a 13-pixel picture becomes three times 200, six times 0, one 9 and three times
        // 200: runs, a gap to skip and a lone pixel. Rows 2 and 6 are 0 throughout.
        if (row % 4 == 2 || (x >= 3 && x < 9))
            return 0;
        return x % 5 < 3 ? 200 : static_cast<std::uint8_t>(x + row);
    }
    // The upper rows all 0, for an end of bitmap well before the last row.
    std::uint8_t lowerHalf(int x, int row) { return row < 3 ? static_cast<std::uint8_t>(10 + x) : 0; }

    // clang-format off
    const Picture8 kPictures8[] = {
        { "OddWidth",          7,  5, ramp,                                                      {} },
        { "OnePixelRows",      1,  6, ramp,                                                      {} },
        { "OneRow",            9,  1, ramp,                                                      { .lastEndOfLine = false } },
        { "RunsEndingAtRowEnd", 8, 4, [](int x, int) { return std::uint8_t(x < 4 ? 10 : 20); },  {} },
        { "OddAbsoluteRuns",  11,  3, ramp,                                                      {} },
        { "Deltas",           13,  9, patchy,                                                    { .deltas = true } },
        { "EarlyEndsOfLine",  13,  9, patchy,                                                    { .endLinesEarly = true } },
        { "EarlyEndOfBitmap",  6,  7, lowerHalf,                                                 { .deltas = true, .endEarly = true } },
        { "NoEndOfBitmap",     5,  4, ramp,                                                      { .lastEndOfLine = false, .endOfBitmap = false } },
        // Longer than a run's 255 pixels, and over a mebibyte: several bands, and tiles going
        // back to the picture's first row for each level.
        { "ManyBands",      1203, 1001, [](int x, int row) { return std::uint8_t(x / 300 == row / 250 ? 0 : (x * row) >> 9); },
                                                                                                 { .deltas = true, .endLinesEarly = true } },
    };
    // clang-format on

    std::vector<std::vector<std::string>> eightBitRuns(const Picture8& p)
    {
        // A third of each side, but at least 1: 1203 × 1001 gives crops of 401 × 333, while a
        // picture 1 wide and 6 high would get 0 across and is given 1 × 2.
        const std::string cropX = std::to_string(std::max(1, p.w / 3)), cropY = std::to_string(std::max(1, p.h / 3));
        // Gray mode is absent because it refuses 8-bit pictures. The histogram run also asks for a
        // table, the file whose heading expectSameOutputs adjusts.
        return {
            { "--mode", "reduce", "--factor", "2" },
            { "--mode", "reduce", "--factor", "3" },
            { "--mode", "tiles", "--crop-x", cropX, "--crop-y", cropY, "--zoom-max", "3" },
            { "--mode", "histogram", "--table", "counts.tsv" },
        };
    }

    using EightBitTest = ::testing::TestWithParam<Picture8>;
    TEST_P(EightBitTest, Rle8GivesWhatItsUncompressedTwinGives)
    {
        const Picture8& p = GetParam();
        const Bytes twin = makeBmp8(p.w, p.h, p.pixel);
        const Bytes rle8 = makeRle8(p.w, p.h, p.pixel, p.style);
        // Seven unequal pixels can take 2 + 7 + 1 bytes as a padded absolute run and 2 for the end
        // of line, 12 against the 8 of the uncompressed row. That is the 4 extra bytes a row; the
        // 64 leaves room for the rest.
        ASSERT_LT(rle8.size(), twin.size() + 4 * p.h + 64); // the encoder's own sanity, not the decoder's
        for (const auto& args : eightBitRuns(p))
            expectSameOutputs(rle8, twin, args);
    }
    TEST_P(EightBitTest, TopDownGivesWhatItsBottomUpTwinGives)
    {
        const Picture8& p = GetParam();
        const Bytes twin = makeBmp8(p.w, p.h, p.pixel);
        for (const auto& args : eightBitRuns(p))
            expectSameOutputs(storedTopDown(twin), twin, args);
    }
    // Both tests above run for each row of kPictures8. The row's name ends the test's name, so
    // names must be unique and hold only letters, digits and underscores.
    INSTANTIATE_TEST_SUITE_P(Pictures, EightBitTest, ::testing::ValuesIn(kPictures8),
                             [](const auto& p) { return std::string(p.param.name); });

    struct Picture24
    {
        const char* name;
        // Gets the finished twin as well as what it was built from: TopDown24 rearranges the
        // twin's bytes, while the 32-bit forms ignore it and build their own file from the size
        // and the pixel function.
        std::function<Bytes(const Bytes& twin, int w, int h, const Pixel24&)> make;
    };
    void PrintTo(const Picture24& p, std::ostream* os) { *os << p.name; }

    // clang-format off
    const Picture24 kForms24[] = {
        { "TopDown24",              [](const Bytes& t, int, int, const Pixel24&) { return storedTopDown(t); } },
        { "Rgb32",                  [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 0, 40, 0x00); } },
        { "Rgb32V4Header",          [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 0, 108, 0x80); } },
        { "Bitfields32",            [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 3, 40, 0xFF); } },
        { "Bitfields32V5Header",    [](const Bytes&, int w, int h, const Pixel24& p) { return makeBmp32(w, h, p, 3, 124, 0x12); } },
        { "Bitfields32V5TopDown",   [](const Bytes&, int w, int h, const Pixel24& p) { return storedTopDown(makeBmp32(w, h, p, 3, 124, 0x34)); } },
        { "Rgb32TopDown",           [](const Bytes&, int w, int h, const Pixel24& p) { return storedTopDown(makeBmp32(w, h, p, 0, 40, 0xFF)); } },
    };
    // clang-format on

    using GrayTest = ::testing::TestWithParam<Picture24>;
    TEST_P(GrayTest, GivesTheGrayscaleOfItsUncompressedBottomUpTwin)
    {
        const auto colour = [](int x, int row) {
            return Bgr{ std::uint8_t(x * 51 + row), std::uint8_t(255 - x * 3), std::uint8_t(row * 40 + 7) };
        };
        // Rows of 24-bit pixels are padded to 4 bytes: widths 1, 5 and 33 need 1 byte, 7 needs 3
        // and 700 none. The last size holds 1,260,000 bytes of pixels, more than a mebibyte.
        for (const auto& [w, h] : { std::pair{ 1, 1 }, { 1, 6 }, { 7, 1 }, { 5, 3 }, { 33, 17 }, { 700, 600 } }) {
            SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
            const Bytes twin = makeBmp24(w, h, colour);
            expectSameOutputs(GetParam().make(twin, w, h, colour), twin, { "--mode", "gray" });
        }
    }
    INSTANTIATE_TEST_SUITE_P(Forms, GrayTest, ::testing::ValuesIn(kForms24),
                             [](const auto& p) { return std::string(p.param.name); });

    // PNG inputs: each form built by libpng from the pixels its BMP twin is built from, its
    // outputs in every mode that reads it compared with the twin's.
    struct PngForm
    {
        const char* name;
        // `colour` is PNG's colour type: 0 gray, 2 RGB, 3 palette, 4 gray with alpha, 6 RGBA.
        // Level and interlacing change how the same pixels are stored, which must not show in the
        // outputs.
        PngStyle style;
    };
    void PrintTo(const PngForm& f, std::ostream* os) { *os << f.name; }

    // 200 colours, fewer than 256: the twin's palette is the PNG's, zeros after.
    Bytes testPalette()
    {
        // Entries are red, green, blue and wrap at 256: entry 1 is 7, 254, 18 and entry 40 is 24,
        // 215, 13. The palette tests take their pixels % 200, so that number and this count have
        // to change together.
        Bytes rgb;
        for (int i = 0; i < 200; ++i)
            rgb.insert(rgb.end(), { std::uint8_t(i * 7), std::uint8_t(255 - i), std::uint8_t(i * 13 + 5) });
        return rgb;
    }
    // Keeps the pixel indices of an 8-bit BMP and gives them the colours of `rgb`. The loop fills
    // 256 entries from byte 54 on, so `twin` must have a 54-byte head and be at least 1078 bytes
    // long.
    Bytes paletteTwin(const Bytes& twin, const Bytes& rgb)
    {
        Bytes b = twin;
        for (std::size_t i = 0; i < 256; ++i) {
            std::uint8_t* entry = &b[54 + 4 * i];
            // With 600 bytes of colours, entry 199 ends at byte 599 and is set; entry 200 would
            // need byte 602 and is zeroed.
            const bool set = 3 * i + 2 < rgb.size();
            // `rgb` has red first and a BMP entry blue first, so the outer two change places.
            entry[0] = set ? rgb[3 * i + 2] : 0;
            entry[1] = set ? rgb[3 * i + 1] : 0;
            entry[2] = set ? rgb[3 * i] : 0;
            entry[3] = 0;
        }
        return b;
    }

    // clang-format off
    const PngForm kPng8Forms[] = {
        { "Gray",                  { .colour = 0 } },
        { "GrayStored",            { .colour = 0, .level = 0 } },
        { "GrayBest",              { .colour = 0, .level = 9 } },
        { "GrayInterlaced",        { .colour = 0, .interlace = true } },
        { "Palette",               { .colour = 3 } },
        { "PaletteInterlaced",     { .colour = 3, .interlace = true, .level = 9 } },
    };
    const PngForm kPng24Forms[] = {
        { "Rgb",                   { .colour = 2 } },
        { "RgbStored",             { .colour = 2, .level = 0 } },
        { "RgbInterlaced",         { .colour = 2, .interlace = true } },
        { "Rgba",                  { .colour = 6, .level = 9 } },
        { "RgbaInterlaced",        { .colour = 6, .interlace = true } },
    };
    // clang-format on

    using Png8Test = ::testing::TestWithParam<PngForm>;
    TEST_P(Png8Test, GivesWhatItsBmpTwinGivesInEveryEightBitMode)
    {
        const PngStyle& style = GetParam().style;
        // An empty `rgb` stands for a gray form from here on: it decides the pixel function,
        // whether the twin's palette is rewritten and what makePng8 is given.
        const Bytes rgb = style.colour == 3 ? testPalette() : Bytes();
        // Chosen by position in kPictures8: odd width, one-pixel rows, a single row and, at 9, the
        // large ManyBands. A row inserted before one of them would shift the choice.
        for (const Picture8& p : { kPictures8[0], kPictures8[1], kPictures8[2], kPictures8[9] }) {
            SCOPED_TRACE(p.name);
            // A palette's indices stay inside it: libpng refuses others.
            const Pixel8 pixel =
                rgb.empty() ? p.pixel : [&](int x, int row) { return std::uint8_t(p.pixel(x, row) % 200); };
            const Bytes twin = rgb.empty() ? makeBmp8(p.w, p.h, pixel) : paletteTwin(makeBmp8(p.w, p.h, pixel), rgb);
            const Bytes png = makePng8(p.w, p.h, pixel, style, rgb);
            for (const auto& args : eightBitRuns(p))
                expectSameOutputs(png, twin, args, "in.png");
        }
    }
    INSTANTIATE_TEST_SUITE_P(Forms, Png8Test, ::testing::ValuesIn(kPng8Forms),
                             [](const auto& p) { return std::string(p.param.name); });

    using Png24Test = ::testing::TestWithParam<PngForm>;
    TEST_P(Png24Test, GivesTheGrayscaleOfItsBmpTwin)
    {
        const auto colour = [](int x, int row) {
            return Bgr{ std::uint8_t(x * 51 + row), std::uint8_t(255 - x * 3), std::uint8_t(row * 40 + 7) };
        };
        // Alpha varies from pixel to pixel while the BMP twin has none, so an RGBA form passes
        // only if alpha leaves the gray values alone.
        const auto alpha = [](int x, int row) { return std::uint8_t(x ^ row); };
        for (const auto& [w, h] : { std::pair{ 1, 1 }, { 1, 6 }, { 7, 1 }, { 5, 3 }, { 33, 17 }, { 700, 600 } }) {
            SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
            expectSameOutputs(makePng24(w, h, colour, GetParam().style, alpha), makeBmp24(w, h, colour),
                              { "--mode", "gray" }, "in.png");
        }
    }
    INSTANTIATE_TEST_SUITE_P(Forms, Png24Test, ::testing::ValuesIn(kPng24Forms),
                             [](const auto& p) { return std::string(p.param.name); });

    // Bytes of a PNG chunk's type, for the damage the refusals below do to one.
    std::size_t chunkAt(const Bytes& png, const char* type)
    {
        // Walks the chunks from behind the 8-byte signature. `at` is where a chunk's length field
        // starts, and that is the offset returned. A step is 12 bytes for length, type and CRC
        // plus the data, so the 13-byte IHDR at 8 leads to 33. A type that is not found gives
        // png.size(), so callers that index from the result need the chunk to be there.
        for (std::size_t at = 8; at + 8 <= png.size();) {
            if (std::equal(type, type + 4, png.begin() + static_cast<std::ptrdiff_t>(at + 4)))
                return at;
            at += 12
                + (std::size_t(png[at]) << 24 | std::size_t(png[at + 1]) << 16 | std::size_t(png[at + 2]) << 8
                   | png[at + 3]);
        }
        return png.size();
    }

    struct PngRefusal
    {
        const char* name;
        std::vector<std::string> args;
        // Called inside the test, so the file is built when its case runs. In the damage cases
        // IDAT + 10 is the chunk's third data byte, and cutting at IDAT + 600 keeps 592 data
        // bytes, fewer than the 30 × 41 = 1230 that the rows take with their filter bytes at level
        // 0.
        std::function<Bytes()> make;
        const char* says;   // the fixed text
        const char* detail; // in the detail line
    };
    void PrintTo(const PngRefusal& c, std::ostream* os) { *os << c.name; }

    std::uint8_t small(int x, int row) { return std::uint8_t(x * 3 + row); }
    Bgr tint(int x, int row) { return Bgr{ std::uint8_t(x), std::uint8_t(row), 9 }; }
    // Rewrites the header of a well-formed 4 × 4 PNG, so a huge size can be claimed by a tiny
    // file. The chunk's CRC stays as it was, so the cases depend on the size being judged before
    // that CRC. 65535 × 1100 claims 72,088,500 bytes, 68.75 MiB, which the expected text rounds to
    // 69.
    Bytes patchedIhdr(std::uint32_t w, std::uint32_t h, bool interlace)
    {
        Bytes b = makePng8(4, 4, small);
        putU32le(&b[16], 0); // big-endian fields: written a byte at a time below
        for (int i = 0; i < 4; ++i) {
            // Highest byte first: 1100 is 0x044C, so bytes 20 to 23 become 0, 0, 4, 0x4C.
            b[16 + i] = std::uint8_t(w >> (24 - 8 * i));
            b[20 + i] = std::uint8_t(h >> (24 - 8 * i));
        }
        b[28] = interlace ? 1 : 0;
        return b;
    }
    const std::vector<std::string> kReduce = { "--mode", "reduce", "--factor", "2" };
    // On the 40 × 30 files with broken data this asks for many tiles, so an error noticed only
    // while writing would leave some of them in the folder.
    const std::vector<std::string> kTiles = { "--mode", "tiles", "--crop-x", "8", "--crop-y", "8", "--zoom-max", "2" };
    const std::vector<std::string> kGray = { "--mode", "gray" };

    // clang-format off
    const PngRefusal kPngRefusals[] = {
        { "SixteenBitGray",   kReduce, [] { return encodePng(4, 4, { .colour = 0, .depth = 16 }, [](int, std::span<std::uint8_t>) {}); },
          "入力されたビットマップの形式が異なります", "in.png: PNG, 16-bit gray; this operation reads 8-bit gray and 8-bit palette PNG: convert it" },
        { "FourBitPalette",   kTiles,  [] { return encodePng(4, 4, { .colour = 3, .depth = 4 }, [](int, std::span<std::uint8_t>) {}, slice(testPalette(), 0, 48)); },
          "入力されたビットマップの形式が異なります", "in.png: PNG, 4-bit palette;" },
        { "GrayWithAlpha",    kReduce, [] { return encodePng(4, 4, { .colour = 4 }, [](int, std::span<std::uint8_t>) {}); },
          "入力されたビットマップの形式が異なります", "in.png: PNG, 8-bit gray with alpha;" },
        { "RgbForReduction",  kReduce, [] { return makePng24(4, 4, tint); },
          "入力されたビットマップの形式が異なります", "in.png: PNG, 8-bit RGB; this operation reads 8-bit gray" },
        { "GrayForGrayscale", kGray,   [] { return makePng8(4, 4, small); },
          "入力されたビットマップの形式が異なります", "in.png: PNG, 8-bit gray; grayscale reads 8-bit RGB and RGBA PNG: convert it to 8-bit RGB" },
        { "SixteenBitRgb",    kGray,   [] { return encodePng(4, 4, { .colour = 2, .depth = 16 }, [](int, std::span<std::uint8_t>) {}); },
          "入力されたビットマップの形式が異なります", "in.png: PNG, 16-bit RGB;" },
        { "InterlacedPastItsBound", kReduce, [] { return patchedIhdr(65535, 1100, true); },
          "入力されたビットマップの形式が異なります", "65535 × 1100; an interlaced PNG is decoded whole, up to 64 MiB, and this one takes 69 MiB" },
        { "TooWide",          kReduce, [] { return patchedIhdr(70000, 4, false); },
          "幅または高さが扱える範囲を超えています", "in.png: 70000 × 4 pixels, PNG" },
        { "NoIhdrFirst",      kReduce, [] { Bytes b = makePng8(4, 4, small); b[12] = 'X'; return b; },
          "ビットマップのヘッダが途中で切れています", "in.png: PNG without its IHDR chunk" },
        // A broken stream is found before any output: tiles, which write many, leave none.
        { "DataCrcBroken",    kTiles,  [] { Bytes b = makePng8(40, 30, small); b[chunkAt(b, "IDAT") + 10] ^= 0x55; return b; },
          "入力されたビットマップの形式が異なります", "in.png: PNG data broken near byte" },
        { "CutInsideTheData", kTiles,  [] { Bytes b = makePng8(40, 30, ramp, { .level = 0 }); b.resize(chunkAt(b, "IDAT") + 600); return b; },
          "ヘッダの示す画素データがファイルに収まっていません", "(the file's end) in row " },
        { "NoEnd",            kReduce, [] { Bytes b = makePng8(40, 30, small); b.resize(chunkAt(b, "IEND")); return b; },
          "ヘッダの示す画素データがファイルに収まっていません", "(the file's end) after the last row" },
    };
    // clang-format on

    using PngRefusalTest = ::testing::TestWithParam<PngRefusal>;
    // The folder must list just the two files put there, which rules out temporary files too. The
    // detail is matched in part: "broken near byte" stops before the number, so the exact position
    // is left open.
    TEST_P(PngRefusalTest, RefusedWithWhatItIsAndNothingWritten)
    {
        const PngRefusal& c = GetParam();
        TempDir dir;
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        writeFile(dir / "in.png", c.make());
        std::vector<std::string> args = c.args;
        args.push_back("in.png");
        const BatchResult r = runBatch(dir.path(), args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.says));
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.detail));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "in.png" }));
    }
    INSTANTIATE_TEST_SUITE_P(Cases, PngRefusalTest, ::testing::ValuesIn(kPngRefusals),
                             [](const auto& p) { return std::string(p.param.name); });

    // TIFF inputs, as the PNG ones: each form built by libtiff from the twin's pixels; a JPEG
    // one's twin is built from the pixels libtiff's own RGBA reader decodes it to, JPEG being lossy.
    struct TiffForm
    {
        const char* name;
        // Holds TIFF's own codes: photometric 1 is gray, 2 RGB, 3 palette, 5 CMYK and 6 YCbCr;
        // compression 5 is LZW, 7 JPEG, 8 Deflate and 32773 PackBits. The tests below branch on 3
        // and 7.
        TiffStyle style;
    };
    void PrintTo(const TiffForm& f, std::ostream* os) { *os << f.name; }

    // clang-format off
    const TiffForm kTiff8Forms[] = {
        { "GrayStrips",           { .photometric = 1 } },
        { "GrayOneStrip",         { .photometric = 1, .rowsPerStrip = 100000 } },
        { "GrayLzw",              { .photometric = 1, .compression = 5 } },
        { "GrayDeflateTiles",     { .photometric = 1, .compression = 8, .tile = 16 } },
        { "GrayPackBits",         { .photometric = 1, .compression = 32773, .rowsPerStrip = 7 } },
        { "GrayBigTiff",          { .photometric = 1, .compression = 5, .big = true } },
        { "GrayTwoPages",         { .photometric = 1, .pages = 2 } },
        { "GrayJpeg",             { .photometric = 1, .compression = 7, .rowsPerStrip = 16 } },
        { "PaletteLzwTiles",      { .photometric = 3, .compression = 5, .tile = 32 } },
    };
    const TiffForm kTiff24Forms[] = {
        { "Rgb",                  { .photometric = 2, .samples = 3 } },
        { "RgbLzwTiles",          { .photometric = 2, .samples = 3, .compression = 5, .tile = 16 } },
        { "RgbaDeflate",          { .photometric = 2, .samples = 4, .compression = 8 } },
        { "RgbPackBitsBigTiff",   { .photometric = 2, .samples = 3, .compression = 32773, .big = true } },
        { "RgbJpeg",              { .photometric = 2, .samples = 3, .compression = 7, .rowsPerStrip = 16 } },
        { "YCbCrJpegTiles",       { .photometric = 6, .samples = 3, .compression = 7, .tile = 16 } },
    };
    // clang-format on

    using Tiff8Test = ::testing::TestWithParam<TiffForm>;
    TEST_P(Tiff8Test, GivesWhatItsBmpTwinGivesInEveryEightBitMode)
    {
        const TiffStyle& style = GetParam().style;
        const Bytes rgb = style.photometric == 3 ? testPalette() : Bytes();
        for (const Picture8& p : { kPictures8[0], kPictures8[1], kPictures8[2], kPictures8[9] }) {
            SCOPED_TRACE(p.name);
            const Pixel8 pixel =
                rgb.empty() ? p.pixel : [&](int x, int row) { return std::uint8_t(p.pixel(x, row) % 200); };
            const Bytes tiff = makeTiff8(p.w, p.h, pixel, style, rgb);
            Pixel8 twinPixel = pixel;
            // Declared outside the branch because the lambda refers to it and is called later,
            // when makeBmp8 builds the twin.
            std::vector<std::uint32_t> decoded;
            if (style.compression == 7) {
                decoded = tiffRgba(tiff, p.w, p.h);
                // The decoded rows run from the top and the BMP's from the bottom, hence p.h - 1 -
                // row: for 7 × 5 pixels, row 0 starts at index 28. The cast keeps the low byte,
                // red; the three colours of a gray pixel are equal, so one is enough.
                twinPixel = [&](int x, int row) { return std::uint8_t(decoded[std::size_t(p.h - 1 - row) * p.w + x]); };
            }
            const Bytes bmp = makeBmp8(p.w, p.h, twinPixel);
            const Bytes twin = rgb.empty() ? bmp : paletteTwin(bmp, rgb);
            for (const auto& args : eightBitRuns(p))
                expectSameOutputs(tiff, twin, args, "in.tif");
        }
    }
    INSTANTIATE_TEST_SUITE_P(Forms, Tiff8Test, ::testing::ValuesIn(kTiff8Forms),
                             [](const auto& p) { return std::string(p.param.name); });

    using Tiff24Test = ::testing::TestWithParam<TiffForm>;
    TEST_P(Tiff24Test, GivesTheGrayscaleOfItsBmpTwin)
    {
        const TiffStyle& style = GetParam().style;
        const auto colour = [](int x, int row) {
            return Bgr{ std::uint8_t(x * 51 + row), std::uint8_t(255 - x * 3), std::uint8_t(row * 40 + 7) };
        };
        for (const auto& [w, h] : { std::pair{ 1, 1 }, { 7, 1 }, { 33, 17 }, { 700, 600 } }) {
            SCOPED_TRACE(std::to_string(w) + " × " + std::to_string(h));
            const Bytes tiff = makeTiff24(w, h, colour, style);
            Pixel24 twinPixel = colour;
            std::vector<std::uint32_t> decoded;
            // Lossless forms must give back `colour` itself. For JPEG the decoded pixels are the
            // right answer, so the twin is built from them.
            if (style.compression == 7) {
                decoded = tiffRgba(tiff, w, h);
                twinPixel = [&](int x, int row) {
                    const std::uint32_t c = decoded[std::size_t(h - 1 - row) * w + x];
                    // libtiff packs red in the lowest byte, then green, blue and alpha: 0xFF102030
                    // becomes blue 0x10, green 0x20, red 0x30, and alpha is dropped.
                    return Bgr{ std::uint8_t(c >> 16), std::uint8_t(c >> 8), std::uint8_t(c) };
                };
            }
            expectSameOutputs(tiff, makeBmp24(w, h, twinPixel), { "--mode", "gray" }, "in.tif");
        }
    }
    INSTANTIATE_TEST_SUITE_P(Forms, Tiff24Test, ::testing::ValuesIn(kTiff24Forms),
                             [](const auto& p) { return std::string(p.param.name); });

    // The plan reads the head alone, yet tells the twin's size and bits and the form decoded.
    TEST(ForeignPlanTest, TellsTheTwinsSizeAndTheFormDecoded)
    {
        TempDir dir;
        writeFile(dir / "a.png", makePng8(9, 4, small, { .interlace = true }));
        writeFile(dir / "b.tif", makeTiff8(7, 3, small, { .pages = 2 }));
        writeFile(dir / "c.tif", makeTiff24(5, 2, tint, { .photometric = 2, .samples = 3 }));
        const BatchResult r = runBatch(
            dir.path(), { "--mode", "reduce", "--factor", "2", "--keep-going", "--plan", "a.png", "b.tif", "c.tif" });
        EXPECT_THAT(r.out,
                    ::testing::HasSubstr("a.png\tsize=" + std::to_string(readFile(dir / "a.png").size())
                                         + "\tbits=8\t9x4\taccepted\tdecoded from PNG, interlaced\n"));
        EXPECT_THAT(r.out,
                    ::testing::HasSubstr("\tbits=8\t7x3\taccepted\tdecoded from TIFF, first of several pages\n"));
        // 9 × 4 at factor 2 gives 4 × 2 pixels, the odd column dropped. Rows of 4 need no padding,
        // so the planned size is 1086 bytes.
        EXPECT_THAT(r.out, ::testing::HasSubstr("output\t0\t_output0.bmp\t" + std::to_string(1078 + 4 * 2)));
        EXPECT_THAT(r.out, ::testing::HasSubstr("c.tif"));
        // c.tif would be number 2, but it is RGB and reduce reads 8-bit pictures, so the plan
        // names it without giving it an output.
        EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("_output2.bmp")));
    }

    struct TiffRefusal
    {
        const char* name;
        std::vector<std::string> args;
        // NoDirectory cuts its file to 8 bytes, which leaves the header alone, with an offset that
        // points past the end.
        std::function<Bytes()> make;
        const char* says;
        const char* detail;
    };
    void PrintTo(const TiffRefusal& c, std::ostream* os) { *os << c.name; }
    // For files refused by what their directory says: the sample values do not matter, so the rows
    // stay as encodeTiff hands them over.
    void noRow(int, std::span<std::uint8_t>) { }
    // libtiff writes a strip right after the 8-byte header, its directory after it: the LZW
    // codes are made nonsense, the directory kept.
    Bytes damagedLzw()
    {
        Bytes b = makeTiff8(40, 30, small, { .photometric = 1, .compression = 5, .rowsPerStrip = 30 });
        // The strip holds all 30 rows, so it is the only one and starts at 8. Bytes 0 to 7 are
        // spared because they hold the directory's offset; the 52 bytes up to 59 are overwritten.
        for (std::size_t i = 8; i < 60; ++i)
            b[i] = 0xFF;
        return b;
    }

    // clang-format off
    const TiffRefusal kTiffRefusals[] = {
        { "SixteenBitGray", kReduce, [] { return encodeTiff(4, 4, { .bits = 16 }, noRow); },
          "入力されたビットマップの形式が異なります", "in.tif: TIFF, 16-bit gray; this operation reads 8-bit gray and 8-bit palette TIFF: convert it" },
        { "FloatGray",      kTiles,  [] { return encodeTiff(4, 4, { .bits = 32, .sampleFormat = 3 }, noRow); },
          "入力されたビットマップの形式が異なります", "in.tif: TIFF, 32-bit floating-point gray;" },
        { "FourBitGray",    kReduce, [] { return encodeTiff(4, 4, { .bits = 4 }, noRow); },
          "入力されたビットマップの形式が異なります", "in.tif: TIFF, 4-bit gray;" },
        { "Cmyk",           kGray,   [] { return encodeTiff(4, 4, { .photometric = 5, .samples = 4 }, noRow); },
          "入力されたビットマップの形式が異なります", "in.tif: TIFF, 8-bit CMYK, 4 samples a pixel; grayscale reads 8-bit RGB and RGBA TIFF: convert it to 8-bit RGB" },
        { "SeparatePlanes", kGray,   [] { return encodeTiff(4, 4, { .photometric = 2, .samples = 3, .planar = 2 }, noRow); },
          "入力されたビットマップの形式が異なります", "in.tif: TIFF, 8-bit RGB, separate planes;" },
        { "RgbForTiles",    kTiles,  [] { return makeTiff24(4, 4, tint, { .photometric = 2, .samples = 3 }); },
          "入力されたビットマップの形式が異なります", "in.tif: TIFF, 8-bit RGB; this operation reads" },
        { "BigTiffGrayForGrayscale", kGray, [] { return makeTiff8(4, 4, small, { .big = true }); },
          "入力されたビットマップの形式が異なります", "in.tif: BigTIFF, 8-bit gray; grayscale reads" },
        { "NoDirectory",    kReduce, [] { Bytes b = makeTiff8(4, 4, small); b.resize(8); return b; },
          "ビットマップのヘッダが途中で切れています", "in.tif: TIFF whose first directory cannot be read" },
        { "DataBroken",     kTiles,  damagedLzw,
          "入力されたビットマップの形式が異なります", "in.tif: TIFF data broken in row" },
    };
    // clang-format on

    using TiffRefusalTest = ::testing::TestWithParam<TiffRefusal>;
    // In DataBroken the directory is good and the failure comes up only in decoding, yet a tiles
    // run must still leave nothing beside the template and the input.
    TEST_P(TiffRefusalTest, RefusedWithWhatItIsAndNothingWritten)
    {
        const TiffRefusal& c = GetParam();
        TempDir dir;
        writeFile(dir / "BmpHeadBase.dat", makeTemplate());
        writeFile(dir / "in.tif", c.make());
        std::vector<std::string> args = c.args;
        args.push_back("in.tif");
        const BatchResult r = runBatch(dir.path(), args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.says));
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.detail));
        EXPECT_EQ(dir.names(), (std::vector<std::string>{ "BmpHeadBase.dat", "in.tif" }));
    }
    INSTANTIATE_TEST_SUITE_P(Cases, TiffRefusalTest, ::testing::ValuesIn(kTiffRefusals),
                             [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace velmora::test
