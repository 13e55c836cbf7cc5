// tile_writer: the floor under the tile pyramid. It creates the same files as
//   velmora-batch --mode tiles --crop-x CX --crop-y CY --zoom-max Z
// on a WIDTH × HEIGHT input with an N-byte header (same names, same order, same sizes), replacing
// old ones the same way (delete, then create exclusively), but computes nothing: each file gets
// one write of a buffer that is already filled.
//   tile_writer DIR PREFIX WIDTH HEIGHT CX CY Z N
// Prints the number of files written.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 9) {
        std::fprintf(stderr, "usage: tile_writer DIR PREFIX WIDTH HEIGHT CX CY Z N\n");
        return 64;
    }
    const std::string prefix = std::string(argv[1]) + "/" + argv[2];
    const long width = std::atol(argv[3]), height = std::atol(argv[4]);
    const long cropX = std::atol(argv[5]), cropY = std::atol(argv[6]), zoomMax = std::atol(argv[7]);
    const long header = std::atol(argv[8]);
    if (cropX <= 0 || cropY <= 0 || header < 0) {
        std::fprintf(stderr, "tile_writer: CX and CY must be positive\n");
        return 64;
    }
    const long across = width / cropX, down = height / cropY;
    const long levels = std::min({ across, down, zoomMax });
    const std::vector<char> tile(static_cast<std::size_t>(header + cropY * ((cropX + 3) / 4 * 4)), 'x');
    long written = 0;
    for (long n = 1; n <= levels; ++n)
        for (long y = 0; y + n <= down; ++y)
            for (long x = 0; x + n <= across; ++x) {
                const std::string path =
                    prefix + "Z-" + std::to_string(n) + "_X-" + std::to_string(x) + "_Y-" + std::to_string(y) + ".bmp";
                ::unlink(path.c_str());
                const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, tile.data(), tile.size()) != static_cast<ssize_t>(tile.size())
                    || ::close(fd) != 0) {
                    std::perror(path.c_str());
                    return 1;
                }
                ++written;
            }
    std::printf("%ld\n", written);
    return 0;
}
