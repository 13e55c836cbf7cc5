/*
 * Parses number fields, shortens paths for messages, and keeps a run's account of failures,
 * progress and inputs. On a context with a lane, fail(), failOutput() and advance() change nothing
 * at once: each leaves a step that repeats the call on the run's context, so counters, messages
 * and the record change there, in turn. The fail() given a path counts that path's first failure
 * through the fail() given a detail line; failOutput() calls one of them, then tells the record.
 */
#include "engine/working_state.h"

#include "platform/messages.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <limits>
#include <optional>

namespace velmora {

std::optional<std::int32_t> parseWholeNumber(std::string_view text)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    // from_chars takes a '-' but no '+': the '+' is ours to take, and one sign at most.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // Without this, "+-5" would reach from_chars as "-5" and pass as a number.
        if (text.starts_with('-'))
            return std::nullopt;
    }
    // Blank text and a lone '+' both end here.
    if (text.empty())
        return std::nullopt;
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: 2147483648 sets ec as out of range, while "1 000" parses as 1 and
    // only the end pointer, stopped at the space, shows the rest.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

namespace {
    std::string listIndexText(int index)
    {
        std::string text = msg::text(MessageId::ListIndexError);
        text.replace(text.find("%d"), 2, std::to_string(index));
        return text;
    }
} // namespace

ListIndexError::ListIndexError(int index) : std::out_of_range(listIndexText(index)) { }

namespace {
    // The rest of `path` below `folder`, or nothing when it does not lie below it.
    std::optional<std::string_view> below(std::string_view path, std::string_view folder)
    {
        if (folder.empty() || !path.starts_with(folder))
            return std::nullopt;
        path.remove_prefix(folder.size());
        // A folder without a trailing separator must be followed by one: with '/',
        // "/data/in2/a.bmp" starts with "/data/in" yet does not lie below it. A folder that ends
        // in one, such as the root, has matched it already.
        if (folder.back() != kPathSeparator) {
            if (path.empty() || path.front() != kPathSeparator)
                return std::nullopt;
            path.remove_prefix(1);
        }
        // Doubled separators go too, or the rest would look like an absolute path.
        while (!path.empty() && path.front() == kPathSeparator)
            path.remove_prefix(1);
        if (path.empty())
            return std::nullopt;
        return path;
    }
} // namespace

std::string shownPath(FilePort& files, std::string_view path, std::string_view outputDir, std::string_view startDir)
{
    std::string_view best = path;
    if (const auto rest = below(path, startDir); rest && rest->size() < best.size())
        best = *rest;
    // For "/home/u/out/a.bmp" started from "/home/u", best is "out/a.bmp" by now, and the output
    // folder "/home/u/out" shortens it to "a.bmp". A tie keeps the earlier form, and the folder is
    // looked up only when its form would win.
    if (const auto rest = below(path, outputDir);
        rest && rest->size() < best.size() && files.identify(std::string(outputDir)))
        best = *rest;
    return std::string(best);
}

RunContext::RunContext(FilePort& files_, MessagePort& messages_, SettingsPort& settings_)
    : files(files_)
    , messages(messages_)
    , settings(settings_)
{
}

void RunContext::fail(MessageId text, std::string_view caption, Owner owner, std::string_view detail)
{
    if (lane) {
        // The views are copied into strings because the step may run long after the caller's text
        // is gone.
        lane->later([=, caption = std::string(caption), detail = std::string(detail)](RunContext& run) {
            run.fail(text, caption, owner, detail);
            return true;
        });
        return;
    }
    m_outputFailed = true;
    ++failures;
    // A failure without a detail line is listed by its message text, so failedOutputs gains one
    // entry for each count in failures.
    failedOutputs.emplace_back(detail.empty() ? std::string_view(msg::text(text)) : detail);
    ++messagesShown;
    messages.show(text, caption, owner, detail);
}

void RunContext::fail(MessageId text, std::string_view caption, Owner owner, const std::string& path, int error,
                      std::string_view about)
{
    if (lane) {
        lane->later([=, caption = std::string(caption), about = std::string(about)](RunContext& run) {
            run.fail(text, caption, owner, path, error, about);
            return true;
        });
        return;
    }
    const std::string detail = detailOf(path, error, about);
    // One output failing at every flush (a report that never opened) is one failed file.
    if (std::find(m_failedPaths.begin(), m_failedPaths.end(), path) != m_failedPaths.end()) {
        // Only the message repeats: a path failing at three flushes shows three messages but adds
        // one to failures and one line to failedOutputs.
        m_outputFailed = true;
        ++messagesShown;
        messages.show(text, caption, owner, detail);
        return;
    }
    m_failedPaths.push_back(path);
    fail(text, caption, owner, detail);
}

std::string RunContext::detailOf(const std::string& path, int error, std::string_view about)
{
    // Shown from the start folder, with the output folder in it, whatever failed: from the
    // output folder, "_output0.bmp: Permission denied" would hide the folder to be fixed, and
    // "_output10.bmp: Disk full" the disk.
    std::string detail = shownPath(files, path, {}, startDir);
    detail.append(about).append(": ").append(reasonText(error));
    return detail;
}

void RunContext::failOutput(const std::string& path, bool refused, MessageId text, std::string_view caption,
                            Owner owner, int error, std::string_view about)
{
    if (lane) {
        lane->later([=, caption = std::string(caption), about = std::string(about)](RunContext& run) {
            run.failOutput(path, refused, text, caption, owner, error, about);
            return true;
        });
        return;
    }
    fail(text, caption, owner, path, error, about);
    // The record is told after the message, and at every call, even for a path that fail() has
    // already counted.
    if (record)
        record->outputFailed(path, refused, { text, std::string(caption), detailOf(path, error, about) });
}

void RunContext::failOutput(const std::string& path, bool refused, MessageId text, std::string_view caption,
                            Owner owner, std::string_view detail)
{
    if (lane) {
        lane->later([=, caption = std::string(caption), detail = std::string(detail)](RunContext& run) {
            run.failOutput(path, refused, text, caption, owner, detail);
            return true;
        });
        return;
    }
    fail(text, caption, owner, detail);
    if (record)
        record->outputFailed(path, refused, { text, std::string(caption), std::string(detail) });
}

bool RunContext::advance()
{
    if (lane) {
        // The counts are copied now, since this context's own go on changing before the step's
        // turn comes.
        lane->later([tiles = where.tiles, total = where.tilesTotal](RunContext& run) {
            run.where.tiles = tiles;
            run.where.tilesTotal = total;
            return run.advance();
        });
        // The step's result is not known yet, so the answer rests on the stop request and on
        // whether the lane has given this input up.
        return !stopping() && !lane->givenUp();
    }
    if (progress && !stopping())
        progress->advance(where);
    return !stopping();
}

bool RunContext::isInput(const std::string& path)
{
    // With no inputs on either context there is nothing to compare, which spares the file lookup.
    if (inputs.empty() && (aheadOf == nullptr || aheadOf->inputs.empty()))
        return false;
    const std::optional<FileId> id = files.identify(path);
    // A path that yields no identity counts as no input.
    return id && isInput(*id);
}

bool RunContext::isInput(const FileId& id) const
{
    // A lane's context asks the run's context as well, so an output made ahead cannot replace an
    // input only the run knows of.
    return std::find(inputs.begin(), inputs.end(), id) != inputs.end() || (aheadOf != nullptr && aheadOf->isInput(id));
}

} // namespace velmora
