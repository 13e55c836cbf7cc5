// velmora-batch --table and --sum-tables: the counts of every input in a column of their own,
// adding up to the report; tables of shards added into what one run over all inputs gives.

#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

namespace velmora::test {
namespace {

    namespace fs = std::filesystem;
    using Counts = std::array<std::uint64_t, 256>;

    // One input of the tests. Its pixel function both draws the file and gives the expected
    // counts, so no expected number comes from the program under test.
    struct Input
    {
        // Relative to the test's folder, and given to the program in just this form, which the
        // column headings must repeat.
        const char* path;
        int width, height;
        Pixel8 pixel;
    };

    // Widths 5 and 6 give every row fill bytes, which no column may count.
    const Input kInputs[] = {
        { "a.bmp", 5, 3, [](int x, int row) { return std::uint8_t(x + row); } },
        { "sub/a.bmp", 4, 4, [](int, int) { return std::uint8_t(200); } },
        { "b.bmp", 6, 2, [](int x, int) { return std::uint8_t(x < 3 ? 255 : 0); } },
        { "x\ty.bmp", 7, 5, [](int x, int row) { return std::uint8_t(x * row); } },
    };

    // The histogram worked out from the pixel function, over the visible pixels alone. For a.bmp,
    // where a pixel is x + row, value 2 lies at (0,2), (1,1) and (2,0), so its count is 3.
    Counts countsOf(const Input& in)
    {
        Counts c{};
        for (int row = 0; row < in.height; ++row)
            for (int x = 0; x < in.width; ++x)
                ++c[in.pixel(x, row)];
        return c;
    }

    // A fresh temporary folder holding all of kInputs. Each test builds its own, so what one run
    // writes cannot reach another test.
    struct Folder
    {
        TempDir dir;
        Folder()
        {
            // Made before the loop, because sub/a.bmp goes into it.
            fs::create_directory(dir / "sub");
            for (const Input& in : kInputs)
                writeFile(dir / in.path, makeBmp8(in.width, in.height, in.pixel));
        }
        // The file's bytes as they are: a carriage return stays in the text and shows up in
        // comparisons.
        std::string text(const std::string& path) const
        {
            const Bytes b = readFile(dir / path);
            return std::string(b.begin(), b.end());
        }
    };

    // A separator at the very end adds no empty part: "a\nb\n" gives two lines, so a whole table
    // gives 257, not 258. Empty parts in the middle are kept, and empty text gives no parts at
    // all.
    std::vector<std::string> split(const std::string& text, char at)
    {
        std::vector<std::string> parts;
        std::stringstream s(text);
        for (std::string part; std::getline(s, part, at);)
            parts.push_back(part);
        return parts;
    }

    // Undoes split for text that ends in a newline. No lines give an empty text, not a lone
    // newline, which the Empty case below relies on.
    std::string join(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    }

    // Puts the mode in front and leaves the order of the rest alone, since the order of the inputs
    // decides the order of the columns. UsageErrors passes its arguments directly, because some of
    // its cases must lack the mode.
    std::vector<std::string> histogramRun(std::vector<std::string> args)
    {
        args.insert(args.begin(), { "--mode", "histogram" });
        return args;
    }

    TEST(HistogramTableTest, ColumnsHoldEachInputAndAddUpToTheReport)
    {
        Folder f;
        const BatchResult r =
            runBatch(f.dir.path(), histogramRun({ "--quiet", "--table", "t.tsv", "a.bmp", "sub/a.bmp", "b.bmp" }));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> rows = split(f.text("t.tsv"), '\n');
        // The header and one row for each value from 0 to 255. Asserted, because the loop below
        // indexes rows up to 256.
        ASSERT_EQ(rows.size(), 257u);
        // Equal file names in two folders stay apart: each column is headed by the path as given.
        EXPECT_EQ(rows[0], "Value\ta.bmp\tsub/a.bmp\tb.bmp\tTotal\tCumulative %");

        // Split at the newline only, so the carriage return that ends a COLORNUM line is still
        // there to be compared.
        const std::vector<std::string> report = split(f.text("_histgram.txt"), '\n');
        std::uint64_t total = 0;
        for (std::size_t v = 0; v < 256; ++v) {
            // Row 0 is the header, so value v is found in row v + 1.
            const std::vector<std::string> cells = split(rows[v + 1], '\t');
            ASSERT_EQ(cells.size(), 6u) << rows[v + 1];
            EXPECT_EQ(cells[0], std::to_string(v));
            // The run was given the first three of kInputs in their order, so cell i + 1 belongs
            // to kInputs[i]; cell 0 is the value itself.
            for (std::size_t i = 0; i < 3; ++i) {
                EXPECT_EQ(cells[i + 1], std::to_string(countsOf(kInputs[i])[v])) << kInputs[i].path << " " << v;
            }
            // Cell 4 is the Total, which must be the report's count. For value 0 that is 1 + 0 +
            // 6, and the report line reads COLORNUM[0]=7.
            EXPECT_EQ("COLORNUM[" + std::to_string(v) + "]=" + cells[4] + "\r", report[v]);
            total += std::stoull(cells[4]);
        }
        // Here total is the sum of the table's own Total column, so this ties the table to the
        // report's last line, 43 in both.
        EXPECT_EQ(report[256], "ALL PIXEL = " + std::to_string(total));
        // 15 + 16 + 12 = 43 pixels; values 0 to 6 hold 15 + 6 of them, 200 another 16.
        EXPECT_EQ(rows[1], "0\t1\t0\t6\t7\t16.279");
        // Only the pixel at x 4, row 2 of a.bmp has value 6. The cumulative count is now 21, and
        // 21 / 43 is 48.837 %.
        EXPECT_EQ(rows[7], "6\t1\t0\t0\t1\t48.837");
        // A value that no pixel has keeps its row and carries the percentage on unchanged.
        EXPECT_EQ(rows[200], "199\t0\t0\t0\t0\t48.837");
        // 21 + 16 = 37 of 43 pixels, rounded to three decimals.
        EXPECT_EQ(rows[201], "200\t0\t16\t0\t16\t86.047");
        EXPECT_EQ(rows[256], "255\t0\t0\t6\t6\t100.000");
    }

    TEST(HistogramTableTest, TableOfNoPixelsHasNoPercentages)
    {
        Folder f;
        // Width 0 with 3 rows: an input that is read without error but adds nothing to any count.
        writeFile(f.dir / "empty.bmp", makeBmp8(0, 3, [](int, int) { return std::uint8_t(0); }));
        const BatchResult r = runBatch(f.dir.path(), histogramRun({ "--quiet", "--table", "t.tsv", "empty.bmp" }));
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::string> rows = split(f.text("t.tsv"), '\n');
        ASSERT_EQ(rows.size(), 257u);
        // A share of zero pixels has no value, so the field is a dash, while the counts are still
        // written as 0.
        EXPECT_EQ(rows[1], "0\t0\t0\t-");
        EXPECT_EQ(rows[256], "255\t0\t0\t-");
    }

    // Two shards, their tables added: the report, the table and the graph of one run, byte for
    // byte; a name with a tab in it comes through its escape, and a table saved with CRLF reads.
    TEST(HistogramTableTest, SumOfShardTablesIsOneRun)
    {
        Folder f;
        // Each run writes into a folder of its own, so outputs with equal names can be compared
        // side by side.
        for (const char* dir : { "whole", "s1", "s2", "sum" })
            fs::create_directory(f.dir / dir);
        // Run without --quiet, so that its messages can be held against those of the summing run.
        const BatchResult whole = runBatch(
            f.dir.path(),
            histogramRun({ "--output-dir", "whole", "--table", "whole/t.tsv", "--graph", "whole/g.png", "--graph-scale",
                           "log", "--stats", "whole/s.tsv", "a.bmp", "sub/a.bmp", "b.bmp", "x\ty.bmp" }));
        ASSERT_EQ(whole.status, 0) << whole.err;
        // The shards cut the input list without reordering it: the first input here, the other
        // three in s2. Adding s1 before s2 therefore gives the columns in the order of the whole
        // run.
        const BatchResult s1 =
            runBatch(f.dir.path(), histogramRun({ "--quiet", "--output-dir", "s1", "--table", "s1/t.tsv", "a.bmp" }));
        const BatchResult s2 = runBatch(
            f.dir.path(),
            histogramRun({ "--quiet", "--output-dir", "s2", "--table", "s2/t.tsv", "sub/a.bmp", "b.bmp", "x\ty.bmp" }));
        ASSERT_EQ(s1.status + s2.status, 0) << s1.err << s2.err;
        std::string crlf;
        // split has taken the newline off, so each line gets the pair back; only the line ends
        // differ from the table the program wrote.
        for (const std::string& line : split(f.text("s2/t.tsv"), '\n'))
            crlf += line + "\r\n";
        writeFile(f.dir / "s2/t.tsv", Bytes(crlf.begin(), crlf.end()));

        // No picture is named here: report, table, graph and statistics must all come from the
        // counts in the two tables.
        const BatchResult sum = runBatch(
            f.dir.path(),
            histogramRun({ "--output-dir", "sum", "--table", "sum/t.tsv", "--graph", "sum/g.png", "--graph-scale",
                           "log", "--stats", "sum/s.tsv", "--sum-tables", "s1/t.tsv", "s2/t.tsv" }));
        EXPECT_EQ(sum.status, 0) << sum.err;
        EXPECT_EQ(sum.err, whole.err);
        // The four files written are the report, the table, the graph and the statistics.
        EXPECT_EQ(sum.err, "確認: 実行終了\nvelmora-batch: 書き込み 4 件、スキップ 0 件、失敗 0 件\n");
        for (const char* name : { "_histgram.txt", "t.tsv", "g.png", "s.tsv" }) {
            EXPECT_EQ(readFile(f.dir / ("sum/" + std::string(name))), readFile(f.dir / ("whole/" + std::string(name))))
                << name;
        }
        EXPECT_THAT(f.text("sum/t.tsv"), ::testing::StartsWith("Value\ta.bmp\tsub/a.bmp\tb.bmp\tx\\ty.bmp\tTotal\t"));
        // The 35 pixels are 7 × 5, and the tab in the name is escaped here as it is in the table's
        // header.
        EXPECT_THAT(f.text("sum/s.tsv"), ::testing::HasSubstr("\nx\\ty.bmp\t35\t"));
        // Nothing but the inputs and the folders made above: no run left a file outside its output
        // folder.
        EXPECT_EQ(f.dir.names(),
                  (std::vector<std::string>{ "a.bmp", "b.bmp", "s1", "s2", "sub", "sum", "whole", "x\ty.bmp" }));
    }

    // One way to spoil a good table, and the complaint it must draw.
    struct MalformedCase
    {
        // Also the test's name in the suite, so it has to be unique and made of characters
        // GoogleTest accepts there.
        const char* name;
        std::function<void(std::vector<std::string>&)> spoil; // the lines of a table of a.bmp and b.bmp
        std::string fault;                                    // what follows "bad.tsv:"
    };
    // GoogleTest finds this by argument type and prints the case's name in place of the struct's
    // raw bytes.
    void PrintTo(const MalformedCase& c, std::ostream* os) { *os << c.name; }

    class MalformedTableTest : public ::testing::TestWithParam<MalformedCase>
    {
    };

    // A table that is not whole refuses the sum before anything is written, a good table read
    // before it included; the message names the file and the line.
    TEST_P(MalformedTableTest, IsRefusedWithItsLine)
    {
        const MalformedCase& c = GetParam();
        // The good table is made by the program itself, so each case differs from real output only
        // by what spoil does.
        Folder f;
        fs::create_directory(f.dir / "out");
        ASSERT_EQ(
            runBatch(f.dir.path(), histogramRun({ "--quiet", "--no-log", "--table", "good.tsv", "a.bmp", "b.bmp" }))
                .status,
            0);
        // Spoils a copy in memory; good.tsv stays whole on disk and is read first in the sum.
        std::vector<std::string> lines = split(f.text("good.tsv"), '\n');
        c.spoil(lines);
        const std::string bad = join(lines);
        writeFile(f.dir / "bad.tsv", Bytes(bad.begin(), bad.end()));

        const BatchResult r = runBatch(f.dir.path(),
                                       histogramRun({ "--output-dir", "out", "--table", "out/t.tsv", "--graph",
                                                      "out/g.png", "--sum-tables", "good.tsv", "bad.tsv" }));
        // A refused input table ends the run with 1; an output that could not be written gives 2,
        // as in the next test.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "velmora-batch: bad.tsv:" + c.fault + "\n");
        EXPECT_TRUE(fs::is_empty(f.dir / "out"));
    }

    // clang-format off
    const MalformedCase kMalformed[] = {
        { "Empty",            [](auto& l) { l.clear(); },                  "1: empty, not a histogram table" },
        { "NoHeader",         [](auto& l) { l.erase(l.begin()); },
          "1: not a histogram table: the header is not 'Value', one column per input, 'Total', 'Cumulative %'" },
        { "NoCount",          [](auto& l) { l[4] = "3\t12x\t0\t12\t-"; },   "5: column 2: '12x' is no count" },
        { "NegativeCount",    [](auto& l) { l[4] = "3\t-1\t0\t0\t-"; },     "5: column 2: '-1' is no count" },
        { "TotalNotTheSum",   [](auto& l) { l[3] = "2\t1\t2\t4\t-"; },      "4: Total 4 is not the sum of the row, 3" },
        { "CellMissing",      [](auto& l) { l[5] = "4\t0\t0"; },            "6: 3 cells where the header has 5" },
        { "RowsSwapped",      [](auto& l) { std::swap(l[9], l[10]); },     "10: the row of value 8 begins with '9'" },
        { "CutShort",         [](auto& l) { l.resize(100); },              "101: the table ends before the row of value 99" },
        { "RowPast255",       [](auto& l) { l.push_back("256\t0\t0\t0\t-"); }, "258: a row past value 255" },
        { "CountsPast2To64",  [](auto& l) { l[2] = "1\t18446744073709551615\t1\t0\t-"; },
          "3: the row's counts add up past 2^64 - 1" },
        // Each row fits, but ALL PIXEL would wrap to 0: 2^63 + 2^63.
        { "TotalsPast2To64",  [](auto& l) { l[1] = "0\t9223372036854775808\t0\t9223372036854775808\t-";
                                            l[2] = "1\t9223372036854775808\t0\t9223372036854775808\t-"; },
          "3: the Totals of values 0 to 1 add up past 2^64 - 1" },
        // This table's Totals come to 2^64 - 1 exactly, which fits; good.tsv's pixels do not.
        { "AllTablesPast2To64", [](auto& l) { l[1] = "0\t9223372036854775808\t0\t9223372036854775808\t-";
                                              // 2^63 + (2^63 - 1) = 2^64 - 1. good.tsv adds 7
                                              // pixels of value 0 and 2 of value 1, so the sum
                                              // over both tables passes the limit at value 1.
                                              l[2] = "1\t9223372036854775807\t0\t9223372036854775807\t-";
                                              // The rows from value 2 on are zeroed, because the
                                              // counts of a.bmp left there would push this table
                                              // past the limit by itself and draw the other
                                              // message.
                                              for (std::size_t v = 2; v < 256; ++v)
                                                  l[v + 1] = std::to_string(v) + "\t0\t0\t0\t-"; },
          "3: the counts of values 0 to 1 add up past 2^64 - 1 with the tables before" },
        { "StrayBackslash",   [](auto& l) { l[0] = "Value\ta\\q.bmp\tb.bmp\tTotal\tCumulative %"; },
          "1: column 2: 'a\\\\q.bmp' holds a backslash that escapes nothing" },
    };
    INSTANTIATE_TEST_SUITE_P(Cases, MalformedTableTest, ::testing::ValuesIn(kMalformed),
                             [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(HistogramTableTest, SumRefusesAMissingTableAndNeverReplacesAnInput)
    {
        Folder f;
        ASSERT_EQ(runBatch(f.dir.path(), histogramRun({ "--quiet", "--no-log", "--table", "t.tsv", "a.bmp" })).status,
                  0);
        // Kept to show that the refused run below leaves the table byte for byte as it was.
        const Bytes table = readFile(f.dir / "t.tsv");

        BatchResult r = runBatch(f.dir.path(), histogramRun({ "--no-log", "--sum-tables", "t.tsv", "none.tsv" }));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "velmora-batch: none.tsv: No such file or directory\n");

        // The table to write is also the table to add. This is found as a failed output, so the
        // status is 2 and the run still ends with its summary.
        r = runBatch(f.dir.path(), histogramRun({ "--no-log", "--table", "t.tsv", "--sum-tables", "t.tsv" }));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(
            r.err,
            std::string("確認: 実行終了\n確認: ") + msg::text(MessageId::OutputIsInput)
                + "\n  t.tsv: この実行の入力ファイルです\nvelmora-batch: 書き込み 0 件、スキップ 0 件、失敗 1 件\n");
        EXPECT_EQ(readFile(f.dir / "t.tsv"), table);

        // A report that cannot be written is counted at the end, as after any run: once, though
        // every line of it failed.
        fs::create_directory(f.dir / "out");
        // The file has to exist before its mode can be set to read-only, which is what makes the
        // report fail.
        writeFile(f.dir / "out/_histgram.txt", Bytes{ 'x' });
        ::chmod((f.dir / "out/_histgram.txt").c_str(), 0444);
        // No --no-log here, unlike the runs above, since the report is the output that must fail.
        r = runBatch(f.dir.path(), histogramRun({ "--output-dir", "out", "--sum-tables", "t.tsv" }));
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err,
                    ::testing::EndsWith("確認: 実行終了\nvelmora-batch: 書き込み 0 件、スキップ 0 件、失敗 1 件\n"));
    }

    // The three scales draw three pictures. Without a scale, the graph is fitted unless a divisor
    // is given with --scaling, and the manifest records the scale drawn, for --rerun.
    TEST(HistogramTableTest, GraphScaleChoosesTheBars)
    {
        Folder f;
        std::vector<Bytes> pictures;
        // The order matters: the comparisons below pick the pictures by index, 0 to 2 for the
        // named scales and 3 to 5 for the runs that name none.
        for (const std::vector<std::string>& scale :
             std::vector<std::vector<std::string>>{ { "--graph-scale", "divisor" },
                                                    { "--graph-scale", "fit" },
                                                    { "--graph-scale", "log" },
                                                    {},
                                                    { "--scaling", "1" },
                                                    { "--manifest", "m.tsv" } }) {
            std::vector<std::string> args = { "--quiet", "--no-log", "--graph", "g.png", "a.bmp", "sub/a.bmp" };
            args.insert(args.begin(), scale.begin(), scale.end());
            // The number of pictures so far tells which entry of the list failed.
            ASSERT_EQ(runBatch(f.dir.path(), histogramRun(args)).status, 0) << pictures.size();
            // Read at once, as the next round writes to the same name.
            pictures.push_back(readFile(f.dir / "g.png"));
        }
        EXPECT_NE(pictures[0], pictures[1]);
        EXPECT_NE(pictures[0], pictures[2]);
        EXPECT_NE(pictures[1], pictures[2]);
        EXPECT_EQ(pictures[3], pictures[1]);
        // A divisor given with --scaling selects the divisor scale without --graph-scale, and 1
        // draws what that scale draws by itself.
        EXPECT_EQ(pictures[4], pictures[0]);
        EXPECT_EQ(pictures[5], pictures[1]);
        // The run was not given a scale, yet the manifest names fit. The backslash and t are two
        // characters in the file, not a tab.
        EXPECT_THAT(f.text("m.tsv"), ::testing::HasSubstr("\\t--graph-scale\\tfit\t"));
    }

    // One row per input in run order, by its path as given, then the sum; a histogram with no
    // pixel has empty fields, not zeros. Worked out by hand: b.bmp holds 6 pixels of 0 and 6 of
    // 255, so its median is 0, where the cumulative count reaches exactly half.
    TEST(HistogramTableTest, StatsOfEachInputAndTheSum)
    {
        Folder f;
        writeFile(f.dir / "empty.bmp", makeBmp8(0, 3, [](int, int) { return std::uint8_t(0); }));
        // The dash sends the statistics to standard output, so they are read from r.out.
        const BatchResult r = runBatch(
            f.dir.path(), histogramRun({ "--quiet", "--no-log", "--stats", "-", "sub/a.bmp", "empty.bmp", "b.bmp" }));
        ASSERT_EQ(r.status, 0) << r.err;
        // In the TOTAL row, (16 × 200 + 6 × 255) / 28 = 168.929. Its cumulative counts are 6 at
        // value 0, 22 at 200 and 28 at 255, so the median, at 14, is 200. The deviation divides by
        // the number of pixels: 127.5 for b.bmp. Its mode is a tie of 6 to 6, which the lower
        // value wins.
        EXPECT_EQ(r.out,
                  "file\tpixels\tmin\tmax\tmean\tstd\tmedian\tmode\tp1\tp5\tp25\tp75\tp95\tp99\n"
                  "sub/a.bmp\t16\t200\t200\t200.000\t0.000\t200\t200\t200\t200\t200\t200\t200\t200\n"
                  "empty.bmp\t\t\t\t\t\t\t\t\t\t\t\t\t\n"
                  "b.bmp\t12\t0\t255\t127.500\t127.500\t0\t0\t0\t0\t0\t255\t255\t255\n"
                  "TOTAL\t28\t0\t255\t168.929\t90.853\t200\t200\t0\t0\t200\t200\t255\t255\n");
        EXPECT_EQ(r.err, "");

        // Nothing but empty inputs: no statistics at all.
        const BatchResult none =
            runBatch(f.dir.path(), histogramRun({ "--quiet", "--no-log", "--stats", "s.tsv", "empty.bmp" }));
        ASSERT_EQ(none.status, 0) << none.err;
        EXPECT_EQ(f.text("s.tsv"),
                  "file\tpixels\tmin\tmax\tmean\tstd\tmedian\tmode\tp1\tp5\tp25\tp75\tp95\tp99\n"
                  "empty.bmp\t\t\t\t\t\t\t\t\t\t\t\t\t\n"
                  "TOTAL\t\t\t\t\t\t\t\t\t\t\t\t\t\n");
    }

    // Statistics that cannot be written are a failed output: on a full disk, standard output
    // too, whose reason is named.
    TEST(HistogramTableTest, StatsOnAFullDiskFail)
    {
        Folder f;
        // Goes through a shell to redirect standard output to /dev/full, a device that opens
        // normally and fails each write with "no space left".
        const std::string command = "cd '" + f.dir.path() + "' && '" + batchProgram()
            + "' --quiet --mode histogram --no-log --stats - a.bmp >/dev/full 2>err.txt";
        const int status = std::system(command.c_str());
        // system returns a wait status, whose exit code means something only if the shell ended by
        // itself.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 2);
        EXPECT_EQ(f.text("err.txt"),
                  std::string(msg::text(MessageId::WriteFailedCaption)) + ": " + msg::text(MessageId::WriteFailed)
                      + "\n  standard output: ディスクの空き容量が足りません\n");
    }

    // Covers options outside histogram mode, options that exclude each other, a value missing,
    // unknown or given to a flag, and a scale without a graph. No t.tsv exists in the folder, so
    // status 64 also shows that usage is judged before a missing table is reported.
    TEST(HistogramTableTest, UsageErrors)
    {
        Folder f;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 { "--table", "t.tsv", "a.bmp" },
                 { "--stats", "s.tsv", "a.bmp" },
                 { "--sum-tables", "t.tsv" },
                 { "--mode", "histogram", "--plan", "--sum-tables", "t.tsv" },
                 { "--mode", "histogram", "--manifest", "m.tsv", "--sum-tables", "t.tsv" },
                 { "--mode", "histogram", "--sum-tables=yes", "t.tsv" },
                 { "--mode", "histogram", "a.bmp", "--table" },
                 { "--mode", "histogram", "--graph", "g.png", "--graph-scale", "tall", "a.bmp" },
                 { "--mode", "histogram", "--graph-scale", "fit", "a.bmp" } }) {
            const BatchResult r = runBatch(f.dir.path(), args);
            // Apart from 1 and 2, so a caller can tell a wrong command line from a failed run.
            EXPECT_EQ(r.status, 64) << args.at(0);
            EXPECT_THAT(r.err, ::testing::HasSubstr("Try 'velmora-batch --help'"));
        }
    }

} // namespace
} // namespace velmora::test
