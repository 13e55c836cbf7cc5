// make_seeds DIR: writes a seed corpus for every fuzz target, from BMPs built by our own code.
// Each seed starts with the option bytes the targets read, then the file.

#include "tests/support/bmp_builder.h"

#include <filesystem>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace {
void seed(const std::string& dir, const std::string& name, Bytes options, const Bytes& file)
{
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
    const auto g = [](int x, int row) { return std::uint8_t(x * 7 + row * 13); };
    const auto c = [](int x, int row) { return Bgr{ std::uint8_t(x), std::uint8_t(row), std::uint8_t(x ^ row) }; };
    for (int w : { 1, 3, 5, 8 })
        for (int h : { 1, 4 }) {
            const std::string tag = std::to_string(w) + "x" + std::to_string(h);
            seed(root + "/gray", tag, { 0, 0, 0, 0 }, makeBmp24(w, h, c));
            seed(root + "/reduce", tag, { 4, 0, 0, 0 }, makeBmp8(w, h, g));
            seed(root + "/tiles", tag, { 3, 3, 3, 0 }, makeBmp8(w, h, g));
            seed(root + "/histogram", tag, { 25, 1, 0, 0 }, makeBmp8(w, h, g));
        }
    seed(root + "/tiles", "12x9", { 4, 4, 4, 0 }, makeBmp8(12, 9, g));
    seed(root + "/template", "gray", { 3, 2, 0, 0 }, makeTemplate());
    Bytes shortTemplate = makeTemplate();
    shortTemplate.resize(60);
    seed(root + "/template", "short", { 1, 1, 0, 0 }, shortTemplate);
    return 0;
}
