#include "fuzz/fuzz_run.h"

#include "engine/input/bmp_layout.h"

#include <cstdio>
#include <cstdlib>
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

    struct Fixed : SettingsPort
    {
        RunSettings settings;
        RunSettings read() override { return settings; }
    };

    struct OneFile : FileListPort
    {
        std::string path;
        int SelCount() override { return 1; }
        bool Selected(int index) override
        {
            if (index != 0)
                throw ListIndexError(index);
            return true;
        }
        void setItemIndex(int) override { }
        std::string FileName() override { return path; }
        std::vector<std::string> selectedPaths() override { return { path }; }
    };

    struct Canvas : GraphCanvas
    {
        int width() const override { return 513; }
        int height() const override { return 353; }
        void fillRect(Rgb, int left, int top, int right, int bottom) override
        {
            // Whatever the counts, a fill stays a rectangle: an inverted one is a drawing bug.
            if (left > right || top > bottom)
                std::abort();
        }
    };

    const std::string& scratch()
    {
        static const std::string dir = [] {
            const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
            std::string d = std::string(base) + "/velmora-fuzz-" + std::to_string(::getpid());
            std::filesystem::create_directories(d + "/out");
            return d;
        }();
        // Gone with the process, lest runs pile up in memory-backed /dev/shm; a crash keeps it
        // for a look at what the last input left. Registered once `dir` is whole, so the
        // handler runs before it is destroyed.
        [[maybe_unused]] static const int removed = std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch(), ignored);
        });
        return dir;
    }

    void put(const std::string& path, const std::uint8_t* data, std::size_t size)
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        if (!f)
            std::abort();
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }

    // A small signed option value from one byte, kept small so a run stays quick: the
    // interesting values are the edges (negative, 0, 1) and small grids.
    std::string option(std::uint8_t b, int lowest, int count) { return std::to_string(lowest + b % count); }

} // namespace

void runOne(Target target, const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kOptionBytes = 4;
    std::uint8_t opt[kOptionBytes] = {};
    const std::size_t taken = size < kOptionBytes ? size : kOptionBytes;
    for (std::size_t i = 0; i < taken; ++i)
        opt[i] = data[i];
    data += taken;
    size -= taken;

    const std::string& dir = scratch();
    std::filesystem::remove_all(dir + "/out");
    std::filesystem::create_directories(dir + "/out");

    Fixed settings;
    settings.settings.Dir = dir + "/out";
    settings.settings.EndReport = false;
    OneFile list;
    list.path = dir + "/input.bmp";

    WorkingState ws;
    ws.StartDir = dir;
    // A known-good template, unless the template itself is what is fuzzed.
    Bytes tmpl(1078, 0);
    putU16le(&tmpl[kDataOffsetAt], 1078);
    switch (target) {
    case Target::Gray:
        settings.settings.mode = RunMode::toGray;
        put(dir + "/BmpHeadBase.dat", tmpl.data(), tmpl.size());
        put(list.path, data, size);
        break;
    case Target::Template: {
        settings.settings.mode = RunMode::toGray;
        put(dir + "/BmpHeadBase.dat", data, size);
        // A small valid 24-bit input, its size from the option bytes.
        const std::uint32_t w = opt[0] % 17, h = opt[1] % 17;
        Bytes in(54 + h * rowStride(3 * w), 7);
        putU16le(&in[kDataOffsetAt], 54);
        in[11] = 0;
        putU32le(&in[kWidthAt], w);
        putU32le(&in[kHeightAt], h);
        put(list.path, in.data(), in.size());
        break;
    }
    case Target::Reduce:
        settings.settings.mode = RunMode::planeminimize;
        settings.settings.minimizescale = option(opt[0], -2, 300);
        put(list.path, data, size);
        break;
    case Target::Tiles:
        settings.settings.mode = RunMode::CropImg;
        settings.settings.cropX = option(opt[0], -1, 24);
        settings.settings.cropY = option(opt[1], -1, 24);
        settings.settings.zoommax = option(opt[2], -1, 8);
        put(list.path, data, size);
        break;
    case Target::Histogram:
        settings.settings.mode = RunMode::Histgram;
        settings.settings.scalling = std::to_string(static_cast<int>(opt[0]) * 4 - 99);
        settings.settings.log = opt[1] & 1;
        put(list.path, data, size);
        break;
    }

    PosixFiles files;
    Silent messages;
    Canvas canvas;
    RunContext ctx(files, messages, settings);
    RunBatch(ws, ctx, list, &canvas);
}

} // namespace velmora::fuzz
