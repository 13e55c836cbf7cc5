// Files as ImageMagick writes them: its ordinary 8-bit BMP is RLE8, and it gives what its
// uncompressed twin gives.

#include "engine/input/bmp_layout.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

namespace velmora::test {
namespace {

    // Runs a shell command and returns what it prints. The exit status is dropped, and a pipe that
    // cannot be opened gives the same empty text as a silent command.
    std::string outputOf(const std::string& command)
    {
        std::string out;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            std::array<char, 256> buffer{};
            while (std::fgets(buffer.data(), buffer.size(), pipe))
                out += buffer.data();
            ::pclose(pipe);
        }
        return out;
    }

    // ImageMagick's convert: the one on the PATH, or Debian's where something else took the name.
    std::optional<std::string> convertProgram()
    {
        // Judged by its version text and not by its name, so another program called convert is
        // passed over.
        for (const char* candidate : { "convert", "/usr/bin/convert" })
            if (outputOf(std::string(candidate) + " -version 2>/dev/null").find("ImageMagick") != std::string::npos)
                return candidate;
        return std::nullopt;
    }

    // The compression field of the BMP header: 0 is uncompressed, 1 is RLE8.
    std::uint32_t compressionOf(const std::string& path) { return u32le(readFile(path).data() + kCompressionAt); }

    // The outputs of one run on `input`, as file names and bytes.
    std::vector<std::pair<std::string, Bytes>> outputs(const std::string& input, const std::vector<std::string>& args)
    {
        // A new folder for each call, with the input under one fixed name, so neither leftovers
        // nor the input's own name can make two results differ.
        TempDir dir;
        writeFile(dir / "in.bmp", readFile(input));
        std::vector<std::string> all = args;
        all.push_back("in.bmp");
        const BatchResult r = runBatch(dir.path(), all);
        // Not an ASSERT, which cannot be used in a function that returns a value.
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::pair<std::string, Bytes>> files;
        for (const std::string& name : dir.names())
            if (name != "in.bmp")
                files.emplace_back(name, readFile(dir / name));
        return files;
    }

    TEST(ImageMagickTest, Rle8FileGivesWhatItsUncompressedTwinGives)
    {
        const std::optional<std::string> convert = convertProgram();
        if (!convert)
            GTEST_SKIP() << "ImageMagick's convert is not installed (Debian's imagemagick, which "
                            "scripts/install-deps installs): its RLE8 files are not tried";
        TempDir dir;
        // outputOf gives no exit status, so silence is the sign of success, and 2>&1 brings error
        // messages into the text checked.
        const auto make = [&](const std::string& args) {
            const std::string command = "cd '" + dir.path() + "' && " + *convert + " " + args + " 2>&1";
            const std::string said = outputOf(command);
            ASSERT_TRUE(said.empty()) << command << ": " << said;
        };
        // Flat stretches and detail: runs of one value and absolute runs alike.
        make("-seed 7 -size 301x203 plasma:fractal -blur 0x1 -fill black -draw 'rectangle 20,20 120,90' src.png");
        make("src.png -type Grayscale -colors 256 rle8.bmp");
        // Asks for RLE by name only if the plain conversion did not choose it.
        if (compressionOf(dir / "rle8.bmp") != 1)
            make("src.png -type Grayscale -colors 256 -compress RLE rle8.bmp");
        // Without this, two uncompressed files could be compared and the test would pass without
        // trying RLE8.
        ASSERT_EQ(compressionOf(dir / "rle8.bmp"), 1u) << "ImageMagick wrote no RLE8 file";
        // The same source and colour options as above, so that only the compression differs.
        make("src.png -type Grayscale -colors 256 -compress none twin.bmp");
        ASSERT_EQ(compressionOf(dir / "twin.bmp"), 0u);

        for (const std::vector<std::string>& args : {
                 // The first entry spells out its type, from which the type of the whole braced
                 // list is deduced.
                 std::vector<std::string>{ "--mode", "reduce", "--factor", "3" },
                 { "--mode", "tiles", "--crop-x", "64", "--crop-y", "48", "--zoom-max", "3" },
                 { "--mode", "histogram" },
             }) {
            SCOPED_TRACE(args[1]);
            const auto expected = outputs(dir / "twin.bmp", args);
            // Two runs that wrote nothing would also compare equal.
            ASSERT_FALSE(expected.empty());
            // Compares names and bytes together; EXPECT_TRUE keeps a mismatch from printing whole
            // pictures.
            EXPECT_TRUE(outputs(dir / "rle8.bmp", args) == expected);
        }
    }

} // namespace
} // namespace velmora::test
