#include "engine/output_file.h"

#include "engine/lanes.h"
#include "platform/messages.h"

#include <algorithm>

namespace velmora {

namespace {
    // Between two pieces a stop is heard: a 64 MiB output stops within a sixty-fourth of it.
    constexpr std::size_t kPiece = std::size_t(1) << 20;
} // namespace

void removeLeftoversOnce(RunContext& ctx, const std::string& folder)
{
    if (std::find(ctx.outputFolders.begin(), ctx.outputFolders.end(), folder) != ctx.outputFolders.end())
        return;
    ctx.files.removeLeftovers(folder);
    // A run writes many outputs into few folders: one mark there spares each output a lock.
    ctx.files.markFolder(folder);
    ctx.outputFolders.push_back(folder);
}

bool keepExisting(RunContext& ctx, ExistingOutputs existing, const std::string& path)
{
    if (existing != ExistingOutputs::Skip || ctx.isInput(path))
        return false; // an input in the way is refused when the output takes its name
    // A folder or a file another process is writing is no output to keep: writing in its place
    // fails with its own message.
    if (!ctx.files.openRead(path))
        return false;
    if (ctx.lane) {
        ctx.lane->later([path](RunContext& run, auto&) {
            ++run.where.skipped;
            if (run.record)
                run.record->outputSkipped(path);
            return true;
        });
        return true;
    }
    ++ctx.where.skipped;
    if (ctx.record)
        ctx.record->outputSkipped(path);
    return true;
}

OutputFile::OutputFile(RunContext& ctx, std::string path, MessageId cannotOpenText, std::string_view about)
    : m_ctx(ctx)
    , m_path(std::move(path))
    , m_cannotOpenText(cannotOpenText)
    , m_about(about)
    , m_lane(ctx.lane)
{
    if (m_lane) {
        m_lane->later(
            [path = m_path, cannotOpenText, about = m_about](RunContext& run, std::unique_ptr<OutputFile>& output) {
                output = std::make_unique<OutputFile>(run, path, cannotOpenText, about);
                return static_cast<bool>(*output);
            },
            m_path.size());
        return;
    }
    removeLeftoversOnce(ctx, folderOf(m_path));
    m_temp = ctx.files.createTemp(m_path);
    if (!m_temp)
        fail(m_temp.error, cannotOpenText, msg::text(MessageId::Confirm), Owner::MainWindow, false, m_about);
}

bool OutputFile::fail(int error, MessageId text, const char* caption, Owner owner, bool refused, std::string_view about)
{
    abandon();
    m_ctx.fail(text, caption, owner, m_path, error, about);
    if (m_ctx.record)
        m_ctx.record->outputFailed(m_path, refused);
    return false;
}

void OutputFile::abandon()
{
    if (m_lane) {
        if (!m_ended)
            m_lane->later([](RunContext&, std::unique_ptr<OutputFile>& output) {
                output.reset();
                return true;
            });
        m_ended = true;
        return;
    }
    if (!m_temp.path.empty())
        m_ctx.files.discard(m_temp);
}

bool OutputFile::write(std::span<const std::uint8_t> data)
{
    if (m_lane) {
        // In pieces, so a lane waiting for room holds no more than one piece above its bound.
        // An empty piece too: the record hears that the output was written in pieces.
        do {
            if (m_ended || m_ctx.stopping()) {
                abandon();
                return false;
            }
            const std::span<const std::uint8_t> piece = data.first(std::min(data.size(), kPiece));
            SpareBuffers& spares = m_lane->spares();
            if (!m_lane->later(
                    [bytes = spares.copy(piece), &spares](RunContext&, std::unique_ptr<OutputFile>& output) mutable {
                        const bool written = output && output->write(bytes);
                        spares.giveBack(std::move(bytes));
                        return written;
                    },
                    piece.size()))
                return false;
            data = data.subspan(piece.size());
        } while (!data.empty());
        return !m_ended && !m_lane->givenUp();
    }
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
    if (m_lane) {
        if (m_ended || m_ctx.stopping()) {
            abandon();
            return false;
        }
        m_ended = true;
        return m_lane->later([](RunContext&, std::unique_ptr<OutputFile>& output) {
            const bool done = output && output->commit();
            output.reset();
            return done;
        });
    }
    if (!m_temp)
        return false;
    if (m_ctx.stopping()) {
        abandon();
        return false;
    }
    switch (m_ctx.files.publish(m_temp, m_path, m_ctx.inputs)) {
    case Publish::Done:
        ++m_ctx.where.written;
        if (m_ctx.record && m_written)
            m_ctx.record->outputWrittenInPieces(m_path);
        else if (m_ctx.record)
            m_ctx.record->outputWritten(m_path, {});
        return true;
    case Publish::Kept:
        return fail(m_temp.error, MessageId::OutputIsInput, msg::text(MessageId::Confirm), Owner::MainWindow, true);
    case Publish::Taken:
        return fail(m_temp.error, m_cannotOpenText, msg::text(MessageId::Confirm), Owner::MainWindow, true, m_about);
    case Publish::Failed:
        break;
    }
    return fail(m_temp.error, MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None);
}

} // namespace velmora
