/*
 * Writes one fuzz input to a scratch file, then checks and decodes it through the real file layer,
 * once with eightBit set and once without. The check sees only the head, the decoder the open
 * file, and messages are swallowed by Silent. The scratch file is removed at the end.
 */
#include "fuzz/fuzz_decoder.h"

#include "engine/input/check_input.h"
#include "engine/input/decoded_input.h"
#include "engine/input/tiff_input.h"
#include "platform/posix_files.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace velmora::fuzz {

namespace {
    struct Silent : MessagePort
    {
        using MessagePort::show;
        void show(MessageId, std::string_view, Owner, std::string_view) override { }
    };

    // A picture this large takes a sanitized decoding seconds: the readers' limits are not
    // what a smoke run has time to find.
    constexpr std::uint64_t kMaxPixels = std::uint64_t(1) << 22;
} // namespace

void decodeOne(const std::uint8_t* data, std::size_t size)
{
    // Built once per process; the process id keeps fuzzers running side by side off each other's
    // file.
    static const std::string path = std::string(std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp")
        + "/velmora-fuzz-decoder-" + std::to_string(::getpid());
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    PosixFiles files;
    const FileHandle file = files.openRead(path);
    if (!file)
        return;
    // At most the first 65536 bytes, while size still tells the check the whole length.
    Bytes head(data, data + std::min<std::size_t>(size, std::size_t(1) << 16));
    readTiffHead(files, file, size, head);
    Silent silent;
    for (const bool eightBit : { true, false }) {
        if (!CheckInput(0, head, size, { .eightBit = eightBit, .everyRow = true }, silent, "in"))
            continue;
        const StoredPicture picture = storedPicture(head, size);
        // Widened before multiplying, so large dimensions cannot wrap in 32 bits and slip under
        // the bound; 2048 x 2048 just passes.
        if (!picture.foreign() || std::uint64_t(picture.width) * picture.height > kMaxPixels)
            continue;
        PixelCounts counts{};
        Bytes header;
        DecodedInput decoded(files);
        decoded.decode(0, picture, file, false, "", &counts, header, silent, "in");
    }
    ::unlink(path.c_str());
}

} // namespace velmora::fuzz
