// tile_writer: the floor under the tile pyramid. It creates the same files as
//   velmora-batch --mode tiles --crop-x CX --crop-y CY --zoom-max Z
// on a WIDTH × HEIGHT input with an N-byte header (same names, same order, same sizes), but
// computes nothing: each file gets one write of a buffer that is already filled.
//   tile_writer [--rename] DIR PREFIX WIDTH HEIGHT CX CY Z N
// By default each file is made in place, an old one replaced the way Velmora once did it (delete,
// then create exclusively). With --rename each is written as Velmora writes it now: under a
// hidden temporary name in DIR, then renamed over the final name when whole.
// Prints the number of files written.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    const bool rename = argc > 1 && std::strcmp(argv[1], "--rename") == 0;
    if (rename) {
        --argc;
        ++argv;
    }
    if (argc != 9) {
        std::fprintf(stderr, "usage: tile_writer [--rename] DIR PREFIX WIDTH HEIGHT CX CY Z N\n");
        return 64;
    }
    const std::string dir = argv[1];
    const std::string prefix = dir + "/" + argv[2];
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
    const std::string temp = dir + "/.tile_writer-" + std::to_string(::getpid()) + ".tmp";
    long written = 0;
    for (long n = 1; n <= levels; ++n)
        for (long y = 0; y + n <= down; ++y)
            for (long x = 0; x + n <= across; ++x) {
                const std::string path =
                    prefix + "Z-" + std::to_string(n) + "_X-" + std::to_string(x) + "_Y-" + std::to_string(y) + ".bmp";
                if (!rename)
                    ::unlink(path.c_str());
                const std::string& made = rename ? temp : path;
                const int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, tile.data(), tile.size()) != static_cast<ssize_t>(tile.size())
                    || ::close(fd) != 0 || (rename && ::rename(temp.c_str(), path.c_str()) != 0)) {
                    std::perror(path.c_str());
                    return 1;
                }
                ++written;
            }
    std::printf("%ld\n", written);
    return 0;
}
