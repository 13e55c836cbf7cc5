#include "tests/support/bmp_builder.h"

#include "engine/bmp_layout.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>

namespace velmora::test {

Bytes bmpHeader(int width, int height, int bits, std::size_t headerBytes)
{
    Bytes b(headerBytes, 0);
    const std::size_t stride = rowStride(static_cast<std::size_t>(width) * (bits == 8 ? 1 : 3));
    const std::uint64_t image = std::uint64_t(stride) * static_cast<std::uint64_t>(height);
    b[0] = 'B';
    b[1] = 'M';
    putU32le(&b[2], headerBytes + image);
    putU32le(&b[10], headerBytes);
    putU32le(&b[14], 40);
    putU32le(&b[18], static_cast<std::uint32_t>(width));
    putU32le(&b[22], static_cast<std::uint32_t>(height));
    putU16le(&b[26], 1);
    putU16le(&b[28], static_cast<std::uint32_t>(bits));
    putU32le(&b[34], image);
    putU32le(&b[38], 2835); // 72 dots an inch
    putU32le(&b[42], 2835);
    if (bits == 8) {
        putU32le(&b[46], 256);
        for (std::size_t i = 0; i < 256 && 54 + 4 * i + 3 < headerBytes; ++i)
            b[54 + 4 * i] = b[55 + 4 * i] = b[56 + 4 * i] = static_cast<std::uint8_t>(i);
    }
    return b;
}

void appendRow(Bytes& file, std::span<const std::uint8_t> pixels, std::uint8_t fill)
{
    file.insert(file.end(), pixels.begin(), pixels.end());
    file.resize(file.size() + rowStride(pixels.size()) - pixels.size(), fill);
}

Bytes makeBmp24(int width, int height, const Pixel24& pixel)
{
    Bytes b = bmpHeader(width, height, 24, 54);
    Bytes row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (int x = 0; x < width; ++x) {
            const Bgr p = pixel(x, y);
            row.insert(row.end(), { p.b, p.g, p.r });
        }
        appendRow(b, row, 0xAB);
    }
    return b;
}

Bytes makeBmp8WithHeader(int width, int height, std::size_t headerBytes, const Pixel8& pixel)
{
    Bytes b = bmpHeader(width, height, 8, headerBytes);
    Bytes row;
    for (int y = 0; y < height; ++y) {
        row.clear();
        for (int x = 0; x < width; ++x)
            row.push_back(pixel(x, y));
        appendRow(b, row, 0xAB);
    }
    return b;
}

Bytes makeBmp8(int width, int height, const Pixel8& pixel) { return makeBmp8WithHeader(width, height, 1078, pixel); }

Bytes makeTemplate(std::uint32_t marker)
{
    Bytes b = bmpHeader(0, 0, 8, 1078);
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
