/*
 * Checks RLE8 pixel data at two stages: the walk that judges a stream, and the reading of rows
 * from it. Both work on files written to a temporary directory and opened through PosixFiles, with
 * a StoredPicture worked out from the same bytes in memory. The first group runs one body over a
 * table of short streams written by hand and compares the verdict, the message and its detail word
 * for word. The other tests read bands of rows with InputRows, once after the file was changed
 * behind its check and once in an order that jumps back and forth.
 */
#include "engine/input/bmp_decode.h"
#include "engine/input/input_rows.h"
#include "platform/messages.h"
#include "platform/posix_files.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"

#include <gtest/gtest.h>
#include <ostream>

namespace velmora::test {
namespace {

    // An RLE8 file of w × h pixels holding `stream` as its pixel data, from byte 1078.
    Bytes rle8File(int w, int h, Bytes stream)
    {
        // The builder supplies headers and palette for w × h. The pixels it encodes don't matter,
        // as the next step drops them.
        Bytes b = makeRle8(w, h, [](int, int) { return std::uint8_t(0); });
        // 14 bytes of file header, 40 of info header and 256 × 4 of palette make 1078, so this
        // cuts off the builder's own stream.
        b.resize(1078);
        // The file size at byte 2 and the image size at byte 34 would still describe the dropped
        // stream. With the six bytes of EndsInsidePicture they become 1084 and 6.
        putU32le(&b[2], 1078 + stream.size());
        putU32le(&b[34], stream.size());
        // Nothing is added after the stream, neither padding nor an end of bitmap, so a case meant
        // to stop short really does.
        b.insert(b.end(), stream.begin(), stream.end());
        return b;
    }

    struct StreamCase
    {
        // Becomes part of the GoogleTest name, so it must be unique in the table and hold only
        // letters, digits or underscores.
        const char* name;
        // Rows are stored in multiples of 4 bytes, and a run may reach into that padding: at width
        // 2 a run of 4 is sound and one of 5 is refused.
        int w, h;
        Bytes stream;
        // WrongKind is expected where the data leaves the picture, RowsCut where the stream stops
        // too early.
        const char* text;   // nullptr: sound
        // Names the byte where the bad run or escape starts, not the one that spoils it:
        // DeltaUpPastPicture says 1078 though its 3 stands at 1081. Rows and columns count from 1.
        const char* detail; // after "in.bmp: "
    };
    // GoogleTest finds this by the type's namespace. Without it a failing case would be printed as
    // raw bytes.
    void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

    using Rle8StreamTest = ::testing::TestWithParam<StreamCase>;
    // Expects either true and silence, or false and exactly one message. An end of bitmap may be
    // missing once the last row is full, as in LastRowWithoutEndOfLine; EndsInsidePicture stops
    // after 1 of the 4 pixels of row 2 and is refused.
    TEST_P(Rle8StreamTest, IsRefusedWhereItBreaksBeforeAnyOutput)
    {
        const StreamCase& c = GetParam();
        TempDir dir;
        const Bytes file = rle8File(c.w, c.h, c.stream);
        writeFile(dir / "in.bmp", file);
        PosixFiles files;
        const FileHandle handle = files.openRead(dir / "in.bmp").value;
        RecordingMessages port;
        Bytes piece;
        const StoredPicture picture = storedPicture(file, file.size());
        // The 3 is the input's number, which must come back in the "INPUT FILE 3" caption below.
        EXPECT_EQ(CheckRle8Stream(3, picture, files, handle, piece, port, "in.bmp"), c.text == nullptr);
        if (c.text == nullptr) {
            EXPECT_TRUE(port.shown.empty());
            return;
        }
        // An ASSERT, since the lines below index the first message.
        ASSERT_EQ(port.shown.size(), 1u);
        EXPECT_EQ(port.shown[0].text, c.text);
        EXPECT_EQ(port.shown[0].caption,
                  std::string_view(c.text) == msg::text(MessageId::WrongKind) ? "INPUT FILE 3"
                                                                              : msg::text(MessageId::Confirm));
        EXPECT_EQ(port.shown[0].detail, std::string("in.bmp: ") + c.detail);
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Streams, Rle8StreamTest, ::testing::Values(
        StreamCase{ "EndOfBitmapAtOnce",   4, 2, { 0, 1 },                              nullptr, "" },
        // Some writers encode whole stored rows: runs into the padding are no fault.
        StreamCase{ "RunsIntoThePadding",  2, 2, { 4, 9, 0, 0, 0, 3, 1, 2, 3, 0 },      nullptr, "" },
        StreamCase{ "RunPastThePadding",   2, 2, { 2, 9, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0 }, msg::text(MessageId::WrongKind),
                    "8-bit, RLE8 compressed; RLE8 data broken at byte 1082: a run of 5 pixels from column 1 passes the end of row 2 of 2 from the bottom (2 pixels wide, 4 with its padding)" },
        StreamCase{ "LastRowWithoutEndOfLine", 2, 2, { 2, 9, 0, 0, 2, 8 },              nullptr, "" },
        StreamCase{ "EndOfLineAfterLastRow", 2, 1, { 2, 9, 0, 0, 0, 1 },                nullptr, "" },
        StreamCase{ "EmptyPicture",        0, 3, {},                                    nullptr, "" },
        StreamCase{ "RunPastRow",          4, 2, { 2, 1, 3, 9, 0, 1 },                  msg::text(MessageId::WrongKind),
                    "8-bit, RLE8 compressed; RLE8 data broken at byte 1080: a run of 3 pixels from column 3 passes the end of row 1 of 2 from the bottom (4 pixels wide, 4 with its padding)" },
        StreamCase{ "AbsoluteRunPastRow",  4, 2, { 0, 5, 1, 2, 3, 4, 5, 0, 0, 1 },      msg::text(MessageId::WrongKind),
                    "8-bit, RLE8 compressed; RLE8 data broken at byte 1078: a run of 5 pixels from column 1 passes the end of row 1 of 2 from the bottom (4 pixels wide, 4 with its padding)" },
        StreamCase{ "RunAfterLastRow",     2, 1, { 2, 7, 0, 0, 1, 1, 0, 1 },            msg::text(MessageId::WrongKind),
                    "8-bit, RLE8 compressed; RLE8 data broken at byte 1082: a run after the last row" },
        StreamCase{ "SecondEndOfLineAfterLastRow", 2, 1, { 2, 7, 0, 0, 0, 0 },          msg::text(MessageId::WrongKind),
                    "8-bit, RLE8 compressed; RLE8 data broken at byte 1082: an end of line after the last row" },
        StreamCase{ "DeltaAcrossPastRow",  4, 2, { 1, 1, 0, 2, 4, 0, 0, 1 },            msg::text(MessageId::WrongKind),
                    "8-bit, RLE8 compressed; RLE8 data broken at byte 1080: a delta of 4 across and 0 up from column 2 of row 1 of 2 from the bottom leaves the picture (4 × 2)" },
        StreamCase{ "DeltaUpPastPicture",  4, 2, { 0, 2, 0, 3, 0, 1 },                  msg::text(MessageId::WrongKind),
                    "8-bit, RLE8 compressed; RLE8 data broken at byte 1078: a delta of 0 across and 3 up from column 1 of row 1 of 2 from the bottom leaves the picture (4 × 2)" },
        StreamCase{ "DeltaToTheEnd",       4, 2, { 0, 2, 0, 2, 0, 1 },                  nullptr, "" },
        StreamCase{ "EscapeCut",           4, 2, { 2, 1, 0 },                           msg::text(MessageId::RowsCut),
                    "RLE8 data cut at byte 1080: the file ends inside the run or escape that starts there" },
        StreamCase{ "DeltaCut",            4, 2, { 0, 2, 1 },                           msg::text(MessageId::RowsCut),
                    "RLE8 data cut at byte 1078: the file ends inside the run or escape that starts there" },
        StreamCase{ "AbsoluteRunCut",      4, 2, { 0, 4, 1, 2, 3 },                     msg::text(MessageId::RowsCut),
                    "RLE8 data cut at byte 1078: the file ends inside the run or escape that starts there" },
        StreamCase{ "AbsoluteRunPadCut",   3, 1, { 0, 3, 1, 2, 3 },                     msg::text(MessageId::RowsCut),
                    "RLE8 data cut at byte 1078: the file ends inside the run or escape that starts there" },
        StreamCase{ "EndsInsidePicture",   4, 2, { 4, 1, 0, 0, 1, 1 },                  msg::text(MessageId::RowsCut),
                    "RLE8 data ends at byte 1084 (the file's end) in row 2 of 2 from the bottom, with no end of bitmap" },
        StreamCase{ "NoStreamAtAll",       4, 2, {},                                    msg::text(MessageId::RowsCut),
                    "RLE8 data ends at byte 1078 (the file's end) in row 1 of 2 from the bottom, with no end of bitmap" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    // A stream found sound at the check and broken before its rows are read (another program
    // rewrote the file in place) fails the read, and says why.
    TEST(Rle8RowsTest, StreamChangedSinceItsCheckFailsTheRead)
    {
        TempDir dir;
        const auto pixel = [](int x, int row) { return std::uint8_t(x + row); };
        const Bytes file = makeRle8(40, 30, pixel);
        writeFile(dir / "in.bmp", file);
        PosixFiles files;
        const FileHandle handle = files.openRead(dir / "in.bmp").value;
        RecordingMessages port;
        BandBuffers buffers;
        const StoredPicture picture = storedPicture(file, file.size());
        // Passing here first proves that the failure below comes from the rewrite. The walk uses
        // the same stream buffer that InputRows gets later, so bytes left over in it must not be
        // taken for the file's.
        ASSERT_TRUE(CheckRle8Stream(0, picture, files, handle, buffers.stream, port, "in.bmp"));
        Bytes broken = file;
        broken[1078] = 200; // a run of 200 pixels in a row of 40
        // The handle was opened before this write and picture keeps the old layout, as for a run
        // that is already under way. The length stays the same, so only the contents can give the
        // change away.
        writeFile(dir / "in.bmp", broken);
        InputRows rows(files, handle, picture, buffers);
        // All 30 rows are asked for, so the broken run lies in the band whichever row it belongs
        // to. An empty span means failure.
        EXPECT_TRUE(rows.read(0, 30).empty());
        EXPECT_EQ(rows.error(), fileerr::kChanged);
    }

    // Bands asked for out of order (a tile level going back to the first row) decode the same rows.
    TEST(Rle8RowsTest, BandsInAnyOrderGiveTheSameRows)
    {
        TempDir dir;
        // Every third row is all zeros. In the others the product wraps at 256: x = 20 in row 16
        // gives 320, stored as 64.
        const auto pixel = [](int x, int row) { return std::uint8_t(row % 3 == 0 ? 0 : x * row); };
        const Bytes file = makeRle8(21, 17, pixel, { .deltas = true, .endLinesEarly = true });
        writeFile(dir / "in.bmp", file);
        PosixFiles files;
        const FileHandle handle = files.openRead(dir / "in.bmp").value;
        BandBuffers buffers;
        InputRows rows(files, handle, storedPicture(file, file.size()), buffers);
        // Rows 5 to 8, then 9 to 16 straight on to the end, back to 0, a skip ahead to 16, and
        // back again to 2. A decoder that only went forward would fail at the third band.
        for (const auto& [first, count] : { std::pair{ 5, 4 }, { 9, 8 }, { 0, 3 }, { 16, 1 }, { 2, 15 } }) {
            const std::span<const std::uint8_t> band = rows.read(std::size_t(first), std::size_t(count));
            // 21 pixels are padded to 24 bytes a row. The size is asserted first because a failed
            // read gives an empty span; the 3 padding bytes are not compared.
            ASSERT_EQ(band.size(), std::size_t(count) * 24);
            for (int r = 0; r < count; ++r)
                for (int x = 0; x < 21; ++x)
                    ASSERT_EQ(band[std::size_t(r) * 24 + std::size_t(x)], pixel(x, first + r))
                        << x << ", " << first + r;
        }
    }

} // namespace
} // namespace velmora::test
