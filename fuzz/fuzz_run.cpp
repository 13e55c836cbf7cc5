#include "fuzz/fuzz_run.h"

#include "engine/input/bmp_decode.h"
#include "engine/input/bmp_layout.h"
#include "engine/input/check_input.h"
#include "engine/ops/operation.h"
#include "engine/output/names.h"
#include "engine/run/plan.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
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
        RunRequest read() override { return RunRequest::fromSettings(settings); }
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

    // The settings a fuzz input gives, from its first bytes, and the file the rest of it is.
    struct Split
    {
        RunSettings settings;
        std::array<std::uint8_t, 4> opt{};
        std::span<const std::uint8_t> input;
    };

    Split split(Target target, const std::uint8_t* data, std::size_t size)
    {
        Split s;
        const std::size_t taken = std::min(size, s.opt.size());
        std::copy(data, data + taken, s.opt.begin());
        s.input = std::span(data + taken, size - taken);
        const auto& opt = s.opt;
        switch (target) {
        case Target::Gray:
        case Target::Template:
            s.settings.mode = RunMode::toGray;
            break;
        case Target::Reduce:
            s.settings.mode = RunMode::planeminimize;
            s.settings.minimizescale = option(opt[0], -2, 300);
            break;
        case Target::Tiles:
            s.settings.mode = RunMode::CropImg;
            s.settings.cropX = option(opt[0], -1, 24);
            s.settings.cropY = option(opt[1], -1, 24);
            s.settings.zoommax = option(opt[2], -1, 8);
            break;
        case Target::Histogram:
            s.settings.mode = RunMode::Histgram;
            s.settings.scalling = std::to_string(static_cast<int>(opt[0]) * 4 - 99);
            s.settings.log = opt[1] & 1;
            break;
        }
        return s;
    }

    // What one input may ask of a smoke run: libFuzzer's timeout is for hangs, and an RLE8 header
    // of a few bytes can declare a picture of millions of pixels, or a pyramid of hundreds of
    // thousands of tiles, each a file, that takes longer than that under a sanitizer.
    constexpr std::uint64_t kMaxPixelReads = std::uint64_t(1) << 24; // the picture, once a level
    constexpr std::uint64_t kMaxOutputFiles = 4096;
    constexpr std::uint64_t kMaxOutputBytes = std::uint64_t(8) << 20;

} // namespace

bool asksTooMuch(Target target, const std::uint8_t* data, std::size_t size)
{
    if (target == Target::Template) // its input is small, made from two option bytes
        return false;
    const Split s = split(target, data, size);
    // A refused input asks for nothing: it is run, so the refusals stay fuzzed.
    Silent quiet;
    const RunRequest request = RunRequest::fromSettings(s.settings);
    const Operation& op = operationOf(request.mode);
    if (!CheckInput(1, s.input, s.input.size(), op.reads, quiet, "input.bmp"))
        return false;
    // What the run would write, as the operation lists it; the list stops at the bound, so an
    // input that asks for millions of tiles costs a few thousand entries here.
    std::uint64_t files = 0, bytes = 0, levels = 0;
    bool refused = false; // by a setting, before a row is read
    struct Count : OutputSink
    {
        std::uint64_t &files, &bytes, &levels;
        bool& refused;
        Count(std::uint64_t& f, std::uint64_t& b, std::uint64_t& l, bool& r) : files(f), bytes(b), levels(l), refused(r)
        {
        }
        bool output(const OutputEntry& entry) override
        {
            refused |= entry.refusal.has_value();
            bytes += entry.size.value_or(0);
            return ++files <= kMaxOutputFiles && bytes <= kMaxOutputBytes;
        }
        void level(std::size_t, std::size_t, std::size_t) override { ++levels; }
    } count(files, bytes, levels, refused);
    InputFacts facts = factsOf(s.input, s.input.size());
    facts.templateBytes = 1078;
    op.list(request, facts, count);
    // Every pixel is read once, and once more for each level of a pyramid.
    const std::uint64_t pixels = std::uint64_t(facts.width) * std::uint64_t(facts.height);
    const std::uint64_t reads = refused ? 0 : pixels * std::max<std::uint64_t>(levels, 1);
    return reads > kMaxPixelReads || files > kMaxOutputFiles || bytes > kMaxOutputBytes;
}

void runOne(Target target, const std::uint8_t* data, std::size_t size)
{
    if (asksTooMuch(target, data, size))
        return;
    const Split s = split(target, data, size);

    const std::string& dir = scratch();
    std::filesystem::remove_all(dir + "/out");
    std::filesystem::create_directories(dir + "/out");

    Fixed settings;
    settings.settings = s.settings;
    settings.settings.Dir = dir + "/out";
    settings.settings.EndReport = false;
    OneFile list;
    list.path = dir + "/input.bmp";

    WorkingState ws;
    ws.StartDir = dir;
    if (target == Target::Template) {
        put(dir + "/BmpHeadBase.dat", s.input.data(), s.input.size());
        // A small valid 24-bit input, its size from the option bytes.
        const std::uint32_t w = s.opt[0] % 17, h = s.opt[1] % 17;
        Bytes in(54 + h * rowStride(3 * w), 7);
        putU16le(&in[kDataOffsetAt], 54);
        in[11] = 0;
        putU32le(&in[kWidthAt], w);
        putU32le(&in[kHeightAt], h);
        put(list.path, in.data(), in.size());
    } else {
        if (target == Target::Gray) { // a known-good template
            Bytes tmpl(1078, 0);
            putU16le(&tmpl[kDataOffsetAt], 1078);
            put(dir + "/BmpHeadBase.dat", tmpl.data(), tmpl.size());
        }
        put(list.path, s.input.data(), s.input.size());
    }

    PosixFiles files;
    Silent messages;
    Canvas canvas;
    RunContext ctx(files, messages, settings);
    RunBatch(ws, ctx, list, &canvas);
}

} // namespace velmora::fuzz
