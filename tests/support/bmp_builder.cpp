#include "tests/support/bmp_builder.h"

#include "engine/bmp_layout.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace velmora::test {

namespace {
    void putHeader(Bytes& b, std::size_t headerBytes, int width, int height, int bits, std::size_t rowBytes)
    {
        b.assign(headerBytes, 0);
        b[0] = 'B';
        b[1] = 'M';
        const std::uint64_t image = rowBytes * static_cast<std::size_t>(height);
        putU32le(&b[2], headerBytes + image);
        putU32le(&b[10], headerBytes);
        putU32le(&b[14], 40);
        putU32le(&b[18], static_cast<std::uint32_t>(width));
        putU32le(&b[22], static_cast<std::uint32_t>(height));
        putU16le(&b[26], 1);
        putU16le(&b[28], static_cast<std::uint32_t>(bits));
        putU32le(&b[34], image);
        putU32le(&b[38], 2835);
        putU32le(&b[42], 2835);
        if (bits == 8) {
            for (std::size_t i = 0; i < 256 && 54 + 4 * i + 3 < headerBytes; ++i) {
                b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<std::uint8_t>(i);
                b[57 + 4 * i] = 0;
            }
            putU32le(&b[46], 256);
        }
    }
} // namespace

Bytes makeBmp24(int width, int height, const Pixel24& pixel)
{
    const std::size_t stride = rowStride(3 * static_cast<std::size_t>(width));
    Bytes b;
    putHeader(b, 54, width, height, 24, stride);
    for (int row = 0; row < height; ++row) {
        std::size_t x3 = 0;
        for (int x = 0; x < width; ++x, x3 += 3) {
            const Bgr p = pixel(x, row);
            b.push_back(p.b);
            b.push_back(p.g);
            b.push_back(p.r);
        }
        for (; x3 < stride; ++x3)
            b.push_back(0xAB);
    }
    return b;
}

Bytes makeBmp8WithHeader(int width, int height, std::size_t headerBytes, const Pixel8& pixel)
{
    const std::size_t stride = rowStride(static_cast<std::size_t>(width));
    Bytes b;
    putHeader(b, headerBytes, width, height, 8, stride);
    for (int row = 0; row < height; ++row) {
        int x = 0;
        for (; x < width; ++x)
            b.push_back(pixel(x, row));
        for (std::size_t pad = static_cast<std::size_t>(width); pad < stride; ++pad)
            b.push_back(0xAB);
    }
    return b;
}

Bytes makeBmp8(int width, int height, const Pixel8& pixel) { return makeBmp8WithHeader(width, height, 1078, pixel); }

Bytes makeTemplate(std::uint32_t marker)
{
    Bytes b;
    putHeader(b, 1078, 0, 0, 8, 0);
    putU32le(&b[2], marker);
    putU32le(&b[34], marker);
    return b;
}

Bytes slice(const Bytes& b, std::size_t at, std::size_t n)
{
    if (at >= b.size())
        return {};
    n = std::min(n, b.size() - at);
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

void writeFile(const std::string& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    Bytes b;
    b.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return b;
}

bool exists(const std::string& path)
{
    struct stat st
    {
    };
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace velmora::test
