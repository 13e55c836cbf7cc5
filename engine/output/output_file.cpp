#include "engine/output/output_file.h"

#include "engine/output/fate.h"
#include "platform/messages.h"

#include <algorithm>
#include <memory>

namespace velmora {

namespace {
    // Between two pieces a stop is heard: a 64 MiB output stops within a sixty-fourth of it.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    // What an output waiting for its turn weighs in its lanes' bound: its temporary file stays
    // open until then, and the bound keeps a few hundred open at most.
    constexpr std::size_t kWaitingFileCost = std::size_t(64) << 10;

    // An input's output written ahead of its turn, whole under its temporary name: deleted
    // should its turn never come.
    struct WaitingOutput
    {
        FilePort& files;
        TempFile temp;
        WaitingOutput(FilePort& f, TempFile t) : files(f), temp(std::move(t)) { }
        WaitingOutput(const WaitingOutput&) = delete;
        WaitingOutput& operator=(const WaitingOutput&) = delete;
        ~WaitingOutput() { files.discard(temp); }
    };

    // Gives `temp`, all of the output `path`, its final name: counted as written and told to the
    // record, or shown as failed and deleted. `written` when its pieces were told to the record.
    bool publishOutput(RunContext& ctx, TempFile& temp, const std::string& path, MessageId cannotOpenText,
                       std::string_view about, bool written)
    {
        const auto fail = [&](MessageId text, const char* caption, Owner owner, bool refused, std::string_view what) {
            const int error = temp.error;
            ctx.files.discard(temp);
            ctx.failOutput(path, refused, text, caption, owner, error, what);
            return false;
        };
        switch (ctx.files.publish(temp, path, ctx.inputs)) {
        case Publish::Done:
            ++ctx.where.written;
            if (ctx.record && written)
                ctx.record->outputWrittenInPieces(path);
            else if (ctx.record)
                ctx.record->outputWritten(path, {});
            return true;
        case Publish::Kept:
            return fail(MessageId::OutputIsInput, msg::text(MessageId::Confirm), Owner::MainWindow, true, {});
        case Publish::Taken:
            return fail(cannotOpenText, msg::text(MessageId::Confirm), Owner::MainWindow, true, about);
        case Publish::Failed:
            break;
        }
        return fail(MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None, false, {});
    }
} // namespace

void removeLeftoversOnce(RunContext& ctx, const std::string& folder)
{
    // Ahead of its turn the folder was cleaned and marked before the lanes started: the run's
    // list of folders is the run's thread's.
    if (ctx.ahead())
        return;
    if (std::find(ctx.outputFolders.begin(), ctx.outputFolders.end(), folder) != ctx.outputFolders.end())
        return;
    ctx.files.removeLeftovers(folder);
    // A run writes many outputs into few folders: one mark there spares each output a lock.
    ctx.files.markFolder(folder);
    ctx.outputFolders.push_back(folder);
}

OutputFile::OutputFile(RunContext& ctx, std::string path, MessageId cannotOpenText, std::string_view about)
    : m_ctx(ctx)
    , m_path(std::move(path))
    , m_cannotOpenText(cannotOpenText)
    , m_about(about)
{
    removeLeftoversOnce(ctx, folderOf(m_path));
    m_temp = ctx.files.createTemp(m_path);
    if (!m_temp)
        fail(m_temp.error, cannotOpenText, msg::text(MessageId::Confirm), Owner::MainWindow, false, m_about);
}

OutputFile::OutputFile(RunContext& ctx, const OutputEntry& entry, ExistingOutputs existing)
    : m_ctx(ctx)
    , m_path(entry.path)
    , m_cannotOpenText(entry.cannotOpen)
    , m_about(entry.about)
{
    if (keepsExisting(ctx, entry, existing)) {
        m_kept = true;
        return;
    }
    removeLeftoversOnce(ctx, folderOf(m_path));
    m_temp = ctx.files.createTemp(m_path);
    if (!m_temp)
        fail(m_temp.error, m_cannotOpenText, msg::text(MessageId::Confirm), Owner::MainWindow, false, m_about);
}

bool OutputFile::fail(int error, MessageId text, const char* caption, Owner owner, bool refused, std::string_view about)
{
    abandon();
    m_ctx.failOutput(m_path, refused, text, caption, owner, error, about);
    return false;
}

void OutputFile::abandon()
{
    if (!m_temp.path.empty())
        m_ctx.files.discard(m_temp);
}

bool OutputFile::write(std::span<const std::uint8_t> data)
{
    if (!m_temp)
        return false;
    // The run's record hears every piece as it is written: the bytes it vouches for are this
    // run's, whatever the final name holds after the rename.
    if (m_ctx.record)
        m_ctx.record->outputPiece(data, !m_written);
    m_written = true;
    for (;;) {
        if (m_ctx.stopping()) {
            abandon();
            return false;
        }
        if (data.empty())
            return true;
        const std::span<const std::uint8_t> piece = data.first(std::min(data.size(), kPiece));
        if (const FileStatus written = m_ctx.files.write(m_temp.file, piece); !written)
            return fail(written.error, MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None);
        data = data.subspan(piece.size());
    }
}

bool OutputFile::commit()
{
    if (!m_temp)
        return false;
    if (m_ctx.stopping()) {
        abandon();
        return false;
    }
    // Written and whole, it takes its name in its turn, on the run's context.
    auto waiting = std::make_shared<WaitingOutput>(m_ctx.files, std::move(m_temp));
    m_temp = TempFile{};
    return m_ctx.inTurn([waiting, path = m_path, text = m_cannotOpenText, about = m_about, written = m_written](
                            RunContext& run) { return publishOutput(run, waiting->temp, path, text, about, written); },
                        kWaitingFileCost + m_path.size());
}

} // namespace velmora
