#include "engine/input/bmp_layout.h"
#include "engine/output/pyramid_index.h"
#include "engine/output/viewer_page.h"
#include "platform/sha256.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/reference_ops.h"

#include <cstring>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <random>
#include <sstream>

namespace velmora::test {
namespace {

    using ::testing::HasSubstr;
    using ::testing::Not;

    std::vector<std::string> splitTabs(const std::string& line)
    {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        return fields;
    }

    // The pixels of an 8-bit file, row by row without fill, as stored.
    Bytes pixelsOf(const Bytes& file)
    {
        const std::size_t w = u16le(file.data() + kWidthAt), h = u16le(file.data() + kHeightAt);
        const std::size_t at = dataOffset(file), stride = rowStride(w);
        Bytes out;
        for (std::size_t r = 0; r < h; ++r)
            out.insert(out.end(), file.begin() + std::ptrdiff_t(at + r * stride),
                       file.begin() + std::ptrdiff_t(at + r * stride + w));
        return out;
    }

    // The source cropped at a window given in display coordinates (the top row of the picture
    // as shown first), as an 8-bit file of its own: what any image library's crop would give.
    Bytes cropDisplayWindow(const Bytes& source, long left, long top, long width, long height)
    {
        const long h = u16le(source.data() + kHeightAt);
        const std::size_t at = dataOffset(source), stride = rowStride(u16le(source.data() + kWidthAt));
        return makeBmp8(int(width), int(height), [&](int x, int row) {
            // Stored row `row` of the crop is shown at display row top + height − 1 − row.
            const long shown = top + height - 1 - row;
            const long stored = h - 1 - shown;
            return source[at + std::size_t(stored) * stride + std::size_t(left + x)];
        });
    }

    // Every row of an index, against the folder it lies in and the source: the file exists, and
    // cropping the source at the row's window and reducing by its zoom gives the tile's pixels.
    // Returns the files the rows name, in order.
    std::vector<std::string> checkIndex(const std::string& index, const std::string& folder, const Bytes& source)
    {
        std::istringstream in(index);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line + "\n", kTileIndexHeader);
        std::vector<std::string> files;
        while (std::getline(in, line)) {
            const std::vector<std::string> f = splitTabs(line);
            if (f.size() != 8) {
                ADD_FAILURE() << "row of " << f.size() << " fields: " << line;
                continue;
            }
            files.push_back(f[3]);
            const long zoom = std::stol(f[0]);
            const Bytes crop =
                cropDisplayWindow(source, std::stol(f[4]), std::stol(f[5]), std::stol(f[6]), std::stol(f[7]));
            const std::string path = folder + "/" + f[3];
            if (!exists(path)) {
                ADD_FAILURE() << line << ": no such file";
                continue;
            }
            EXPECT_EQ(pixelsOf(readFile(path)), pixelsOf(referenceReduce(crop, std::uint64_t(zoom)))) << line;
        }
        return files;
    }

    struct IndexCase
    {
        const char* name;
        int w, h;
        const char *cropX, *cropY, *zoomMax, *zoomMin;
        bool topDown;
        // What the descriptor must say: its levels as zoom:columns x rows, then its margins.
        const char* levels;
        const char* margins;
    };
    void PrintTo(const IndexCase& c, std::ostream* os) { *os << c.name; }
    class TileIndexTest : public ::testing::TestWithParam<IndexCase>
    {
    };

    std::string textOf(const Bytes& b) { return std::string(b.begin(), b.end()); }

    // The pyramid files of a real run, against the tiles on the disk and the source: the
    // descriptor's numbers; the index names every tile in the folder, and only those, in the
    // order of a full run's tiles; the windows it gives, cropped from the picture as any image
    // library would and reduced by the zoom, are the tiles' pixels; and each tile is byte for
    // byte the one a full run writes, whichever levels are left out.
    TEST_P(TileIndexTest, TheFilesDescribeTheTilesOnTheDisk)
    {
        const IndexCase& c = GetParam();
        TempDir dir;
        Harness run;
        RunSettings& s = run.settings.settings;
        s.mode = RunMode::CropImg;
        s.Dir = dir.path();
        s.cropX = c.cropX;
        s.cropY = c.cropY;
        s.zoommax = c.zoomMax;
        s.zoommin = c.zoomMin;
        s.index = true;
        const Bytes source = noisyBmp8(c.w, c.h, unsigned(c.w + c.h));
        writeFile(dir / "in.bmp", c.topDown ? storedTopDown(source) : source);
        run.list.add(dir / "in.bmp");
        ASSERT_EQ(run.run(), RunEnd::Completed);

        const std::string json = textOf(readFile(dir / "_output0_pyramid.json"));
        std::string levels;
        for (std::size_t at = json.find("{\"zoom\": "); at != std::string::npos;
             at = json.find("{\"zoom\": ", at + 1)) {
            const auto field = [&](const char* name) {
                const std::size_t f = json.find(std::string("\"") + name + "\": ", at) + std::strlen(name) + 4;
                return json.substr(f, json.find_first_of(",}", f) - f);
            };
            EXPECT_EQ(std::stol(field("window_width")), std::stol(field("zoom")) * std::stol(c.cropX));
            EXPECT_EQ(std::stol(field("window_height")), std::stol(field("zoom")) * std::stol(c.cropY));
            EXPECT_EQ(std::stol(field("tiles")), std::stol(field("columns")) * std::stol(field("rows")));
            levels += (levels.empty() ? "" : " ") + field("zoom") + ":" + field("columns") + "x" + field("rows");
        }
        EXPECT_EQ(levels, c.levels);
        EXPECT_THAT(json, HasSubstr(c.margins));
        EXPECT_THAT(json, HasSubstr(c.topDown ? "\"row_order\": \"top-down\"" : "\"row_order\": \"bottom-up\""));
        EXPECT_THAT(json, HasSubstr("\"sha256\": \"" + Sha256().of(c.topDown ? storedTopDown(source) : source) + "\""));

        const std::string index = textOf(readFile(dir / "_output0_tiles.tsv"));
        std::vector<std::string> full, onDisk;
        for (const auto& [name, bytes] :
             referenceTiles(source, std::stoi(c.cropX), std::stoi(c.cropY), std::stoi(c.zoomMax))) {
            const std::string file = "_output0_" + name;
            if (std::stoi(name.substr(2)) < std::stoi(c.zoomMin))
                continue;
            full.push_back(file);
            EXPECT_EQ(readFile(dir / file), bytes) << file;
        }
        for (const std::string& name : dir.names())
            if (name.ends_with(".bmp") && name != "in.bmp")
                onDisk.push_back(name);
        const std::vector<std::string> rows = checkIndex(index, dir.path(), source);
        EXPECT_EQ(rows, full);
        EXPECT_THAT(onDisk, ::testing::UnorderedElementsAreArray(rows));
    }
    // clang-format off
    INSTANTIATE_TEST_SUITE_P(Pyramids, TileIndexTest, ::testing::Values(
        IndexCase{ "DefaultsOnVga",        640, 480, "80", "60", "3", "1", false, "1:8x8 2:7x7 3:6x6", "\"margins\": []" },
        // 10 columns at the right and 10 rows at the top of the picture in no tile.
        IndexCase{ "MarginsBothWays",      100, 50,  "30", "20", "3", "1", false, "1:3x2 2:2x1",
                   "{\"side\": \"right\", \"left\": 90, \"top\": 0, \"width\": 10, \"height\": 50},\n"
                   "    {\"side\": \"top\", \"left\": 0, \"top\": 0, \"width\": 90, \"height\": 10}" },
        IndexCase{ "NonSquareZoomLimited", 253, 131, "20", "10", "4", "1", false, "1:12x13 2:11x12 3:10x11 4:9x10",
                   "{\"side\": \"top\", \"left\": 0, \"top\": 0, \"width\": 240, \"height\": 1}" },
        // Tiled as its bottom-up twin: the same tiles, windows and convention.
        IndexCase{ "TopDownWithMargins",   100, 50,  "30", "20", "3", "1", true,  "1:3x2 2:2x1",
                   "{\"side\": \"top\", \"left\": 0, \"top\": 0, \"width\": 90, \"height\": 10}" },
        // The levels below 3 are left out; those written are the full run's.
        IndexCase{ "FromZoomThree",        253, 131, "20", "10", "4", "3", false, "3:10x11 4:9x10", "\"side\": \"right\"" }),
        [](const auto& p) { return std::string(p.param.name); });
    // clang-format on

    TEST(PyramidDescriptorTest, StatesTheGridTheLevelsAndTheMargins)
    {
        TileGrid grid; // 100 × 50 in tiles of 30 × 20: 3 across, 2 down, 2 levels
        grid.cropX = 30;
        grid.cropY = 20;
        grid.across = 3;
        grid.down = 2;
        grid.levels = 2;
        const std::string json = pyramidDescriptor(
            grid, PyramidSource{ "pictures/in.bmp", 100, 50, 6078, std::string(64, 'a') }, { "_output0_", true });
        EXPECT_THAT(json, HasSubstr("\"format\": \"velmora-pyramid\",\n  \"version\": 1,"));
        EXPECT_THAT(json,
                    HasSubstr("\"file\": \"pictures/in.bmp\",\n    \"width\": 100,\n    \"height\": 50,\n"
                              "    \"bytes\": 6078,\n    \"sha256\": \"aaaa"));
        EXPECT_THAT(json, HasSubstr("\"tile\": {\"width\": 30, \"height\": 20}"));
        EXPECT_THAT(json,
                    HasSubstr("{\"zoom\": 1, \"columns\": 3, \"rows\": 2, \"window_width\": 30, "
                              "\"window_height\": 20, \"step_x\": 30, \"step_y\": 20, \"tiles\": 6}"));
        EXPECT_THAT(json,
                    HasSubstr("{\"zoom\": 2, \"columns\": 2, \"rows\": 1, \"window_width\": 60, "
                              "\"window_height\": 40, \"step_x\": 30, \"step_y\": 20, \"tiles\": 2}"));
        EXPECT_THAT(json, HasSubstr("\"tiles\": 8,"));
        EXPECT_THAT(json, HasSubstr("\"name_pattern\": \"_output0_Z-{zoom}_X-{x}_Y-{y}.bmp\""));
        EXPECT_THAT(json, HasSubstr("\"y_axis\": \"stored-rows\""));
        EXPECT_THAT(json, HasSubstr("{\"side\": \"right\", \"left\": 90, \"top\": 0, \"width\": 10, \"height\": 50}"));
        EXPECT_THAT(json, HasSubstr("{\"side\": \"top\", \"left\": 0, \"top\": 0, \"width\": 90, \"height\": 10}"));
        EXPECT_THAT(json, HasSubstr("\"tiles_index\": \"_output0_tiles.tsv\""));
        EXPECT_THAT(json, HasSubstr("\"viewer\": \"_output0_viewer.html\""));

        // Zoom 2 up only: level 1 is neither listed nor counted.
        grid.zoomMin = 2;
        const std::string fromTwo =
            pyramidDescriptor(grid, PyramidSource{ "in.bmp", 100, 50, 6078, "" }, { "p_", false });
        EXPECT_THAT(fromTwo, Not(HasSubstr("{\"zoom\": 1,")));
        EXPECT_THAT(fromTwo, HasSubstr("\"tiles\": 2,"));
        EXPECT_THAT(fromTwo, HasSubstr("\"sha256\": null"));
        EXPECT_THAT(fromTwo, Not(HasSubstr("\"viewer\"")));
    }

    // Names are bytes: quotes, control characters and bytes that are not UTF-8 still give JSON
    // that parses, and the page's script cannot be ended by a name.
    TEST(PyramidDescriptorTest, NamesOfAnyBytesStayValidJsonAndInsideThePage)
    {
        TileGrid grid;
        grid.cropX = grid.cropY = 10;
        grid.across = grid.down = grid.levels = 1;
        const std::string name = "a\"b\\c\td\x01</script>\xE6\x97\xA5\xFF.bmp";
        const std::string json = pyramidDescriptor(grid, PyramidSource{ name, 10, 10, 1178, "" }, { "_o_", true });
        EXPECT_THAT(json,
                    HasSubstr(R"("file": "a\"b\\c\td\u0001</script>日)"
                              "\xEF\xBF\xBD"
                              R"(.bmp")"));
        const std::string page = viewerPage(json, name);
        EXPECT_THAT(page, HasSubstr(R"(\u0001\u003c/script>日)"));
        EXPECT_THAT(page, HasSubstr("<title>a&quot;b\\c\td\x01&lt;/script&gt;"));
        EXPECT_THAT(page, HasSubstr(std::string("<script src=\"") + kViewerLibraryName + "\"></script>"));
        EXPECT_EQ(page.find("@DESCRIPTOR@"), std::string::npos);
    }

    TEST(TileIndexRowsTest, EscapesTheNameAndGivesTheDisplayWindow)
    {
        TileGrid grid;
        grid.cropX = 30;
        grid.cropY = 20;
        grid.across = 3;
        grid.down = 2;
        grid.levels = 2;
        std::string out;
        TileIndexRows(grid, 50, "a\tb_").append(out, 2, 1, 0);
        // Stored rows 0 to 39 are shown at 10 to 49: the window of y 0 at zoom 2 starts at 10.
        EXPECT_EQ(out, "2\t1\t0\ta\\tb_Z-2_X-1_Y-0.bmp\t30\t10\t60\t40\n");
    }

} // namespace
} // namespace velmora::test
