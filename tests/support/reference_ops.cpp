/*
 * Computes the histogram, the averaging reduction and the tile pyramid of 8-bit BMP bytes with
 * plain loops. Pixels are found through the header's fields, and rows are stepped by the padded
 * stride. referenceTiles cuts each window out as a BMP of its own and hands it to referenceReduce.
 */
#include "tests/support/reference_ops.h"

#include "engine/input/bmp_layout.h"

#include <algorithm>

namespace velmora::test {

std::array<std::uint64_t, 256> referenceHistogram(const Bytes& file)
{
    std::array<std::uint64_t, 256> c{};
    const std::size_t w = u16le(file.data() + kWidthAt), stride = rowStride(w);
    // The place within the stride tells pixels from fill: with width 5 and stride 8, places 0 to 4
    // count and 5 to 7 do not. A zero width stops the loop before the modulo is reached.
    for (std::size_t p = dataOffset(file); w > 0 && p < file.size(); ++p)
        if ((p - dataOffset(file)) % stride < w)
            ++c[file[p]];
    return c;
}

Bytes referenceReduce(const Bytes& source, std::uint64_t f)
{
    const std::size_t n = dataOffset(source);
    const std::uint64_t w = u16le(&source[kWidthAt]), h = u16le(&source[kHeightAt]);
    const std::uint64_t stride = rowStride(w);
    // The remainder is dropped: width 10 with f 3 gives 3 columns, and the tenth source column is
    // not read.
    const std::uint64_t outW = w / f, outH = h / f;
    Bytes out(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
    putU16le(&out[kWidthAt], static_cast<std::uint32_t>(outW));
    putU16le(&out[kHeightAt], static_cast<std::uint32_t>(outH));
    for (std::uint64_t i = 0; i < outH; ++i) {
        for (std::uint64_t j = 0; j < outW; ++j) {
            std::uint64_t sum = 0;
            for (std::uint64_t k = 0; k < f; ++k)
                for (std::uint64_t l = 0; l < f; ++l)
                    sum += source[n + (i * f + k) * stride + (j * f + l)];
            // The mean is rounded down: with f 2, the pixels 1, 2, 2, 2 sum to 7 and give 1.
            out.push_back(static_cast<std::uint8_t>(sum / (f * f)));
        }
        for (std::uint64_t j = outW; j < rowStride(outW); ++j)
            out.push_back(255);
    }
    // The sizes can be set only now that the rows and their fill are appended.
    putU32le(&out[kFileSizeAt], out.size());
    putU32le(&out[kImageSizeAt], out.size() - n);
    return out;
}

std::vector<std::pair<std::string, Bytes>> referenceTiles(const Bytes& input, int cropX, int cropY, int zoomMax)
{
    std::vector<std::pair<std::string, Bytes>> tiles;
    const int w = u16le(&input[kWidthAt]), h = u16le(&input[kHeightAt]);
    if (cropX <= 0 || cropY <= 0)
        return tiles;
    const int across = w / cropX, down = h / cropY;
    // A window at level n spans n × n crops, so n cannot pass either count: 7 across, 5 down and a
    // zoomMax of 9 give 5 levels.
    const int levels = std::min({ across, down, zoomMax });
    const std::size_t n0 = dataOffset(input);
    const std::size_t stride = rowStride(std::size_t(w));
    for (int n = 1; n <= levels; ++n) {
        // Windows move by one crop, not by their own size, so they overlap from level 2 on: 3
        // crops down at level 2 give y 0 and 1.
        for (int y = 0; y <= down - n; ++y) {
            for (int x = 0; x <= across - n; ++x) {
                // The window as an image of its own, then reduced by n.
                Bytes window(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n0));
                putU16le(&window[kWidthAt], std::uint32_t(cropX * n));
                putU16le(&window[kHeightAt], std::uint32_t(cropY * n));
                for (int i = cropY * y; i < cropY * (y + n); ++i) {
                    for (int j = cropX * x; j < cropX * (x + n); ++j)
                        window.push_back(input[n0 + std::size_t(i) * stride + std::size_t(j)]);
                    for (std::size_t j = std::size_t(cropX * n); j < rowStride(std::size_t(cropX * n)); ++j)
                        window.push_back(255);
                }
                tiles.emplace_back("Z-" + std::to_string(n) + "_X-" + std::to_string(x) + "_Y-" + std::to_string(y)
                                       + ".bmp",
                                   referenceReduce(window, std::uint64_t(n)));
            }
        }
    }
    return tiles;
}

} // namespace velmora::test
