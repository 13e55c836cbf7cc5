#pragma once

// Recorders and stand-ins for what the engine needs of its surroundings.

#include "engine/ops/operations.h"
#include "engine/run/batch_run.h"
#include "platform/posix_files.h"

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace velmora::test {

struct Shown
{
    std::string text, caption;
    Owner owner;
    std::string detail;
    MessageId id = MessageId::Count;
};

// Also stands in for the run where the report writer tells of its failures.
struct RecordingMessages : MessagePort, FailurePort
{
    std::vector<Shown> shown;
    // Runs while the "box" is open: what a user does before dismissing it.
    std::function<void(const Shown&)> whileOpen;
    using MessagePort::show;
    void show(MessageId id, std::string_view caption, Owner owner, std::string_view detail) override
    {
        shown.push_back({ msg::text(id), std::string(caption), owner, std::string(detail), id });
        if (whileOpen)
            whileOpen(shown.back());
    }
    // The detail as the writer gives it: the path untouched, then the reason.
    void fail(MessageId text, std::string_view caption, Owner owner, const std::string& path, int error) override
    {
        show(text, caption, owner, path + ": " + reasonText(error));
    }
    std::vector<std::string> captions() const
    {
        std::vector<std::string> c;
        for (const Shown& s : shown)
            c.push_back(s.caption);
        return c;
    }
};

struct MutableSettings : SettingsPort
{
    RunSettings settings;
    RunRequest read() override { return RunRequest::fromSettings(settings); }
};

// A file list over given paths, with its own selection and cursor.
class FakeList : public FileListPort
{
public:
    std::vector<std::string> paths;
    std::vector<bool> selected;
    int cursor = 0;

    void add(const std::string& path, bool isSelected = true)
    {
        paths.push_back(path);
        selected.push_back(isSelected);
    }
    int SelCount() override
    {
        int n = 0;
        for (bool s : selected)
            n += s;
        return n;
    }
    bool Selected(int index) override
    {
        if (index < 0 || static_cast<std::size_t>(index) >= paths.size())
            throw ListIndexError(index);
        return selected[static_cast<std::size_t>(index)];
    }
    void setItemIndex(int index) override { cursor = index; }
    std::string FileName() override
    {
        const auto i = static_cast<std::size_t>(cursor);
        return i < paths.size() && selected[i] ? paths[i] : std::string();
    }
    std::vector<std::string> selectedPaths() override
    {
        std::vector<std::string> out;
        for (std::size_t i = 0; i < paths.size(); ++i)
            if (selected[i])
                out.push_back(paths[i]);
        return out;
    }
};

// The real file layer, failing on purpose at one exact call.
class FaultyFiles : public PosixFiles
{
public:
    int failWriteAt = -1; // 0-based count of write() calls
    // Called with the count before each write(): a stop request at an exact moment.
    std::function<void(int)> beforeWrite;
    int failCreateAt = -1; // 0-based count of createTemp() calls
    // Counted on whichever thread calls: inputs worked on ahead write on their own threads.
    std::atomic<int> writes = 0, creates = 0;
    // Whether a fault is set on a count of calls, which only one thread makes in the run's order.
    bool countsCalls() const { return failWriteAt >= 0 || failCreateAt >= 0 || beforeWrite; }
    // Called with the offset before each readAt(): the file changed under the run at an exact
    // moment.
    std::function<void(std::uint64_t)> beforeRead;
    FileStatus readAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> into) override
    {
        if (beforeRead)
            beforeRead(offset);
        return PosixFiles::readAt(file, offset, into);
    }
    FileStatus write(const FileHandle& file, std::span<const std::uint8_t> data) override
    {
        if (beforeWrite)
            beforeWrite(writes);
        if (writes++ == failWriteAt) {
            // Store part of it first: a real failure leaves a partial file.
            (void)PosixFiles::write(file, data.first(data.size() / 2));
            return { ENOSPC };
        }
        return PosixFiles::write(file, data);
    }
    TempFile createTemp(const std::string& finalPath) override
    {
        if (creates++ == failCreateAt) {
            TempFile none;
            none.error = EACCES;
            return none;
        }
        return PosixFiles::createTemp(finalPath);
    }
};

// A fresh folder, removed with everything in it at the end.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }
    // The names of the folder's entries, sorted.
    std::vector<std::string> names() const;

private:
    std::string m_path;
};

// Everything one run needs, with the real file layer by default.
struct Harness
{
    WorkingState ws;
    FaultyFiles files;
    RecordingMessages messages;
    MutableSettings settings;
    FakeList list;
    StopRequest stop;
    ProgressPort* progress = nullptr;
    bool outputFailed = false;
    bool keepGoing = false;
    bool announceStop = false; // as the window does
    std::vector<std::string> failedInputs;
    std::int32_t finished = 0;

    RunEnd run(GraphCanvas* canvas = nullptr)
    {
        // A fault at the n-th call falls on the call a run on one thread makes n-th.
        if (files.countsCalls())
            settings.settings.threads = 1;
        RunContext ctx(files, messages, settings);
        ctx.keepGoing = keepGoing;
        ctx.stop = &stop;
        ctx.announceStop = announceStop;
        ctx.progress = progress;
        const RunEnd end = RunBatch(ws, ctx, list, canvas);
        outputFailed = ctx.outputFailed();
        failedInputs = ctx.failedInputs;
        finished = ctx.finished;
        return end;
    }
};

} // namespace velmora::test
