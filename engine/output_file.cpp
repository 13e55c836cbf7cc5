#include "engine/output_file.h"

#include "engine/messages.h"

#include <optional>

namespace velmora {

FileHandle createOutput(RunContext& ctx, const std::string& path, const char* cannotOpenText)
{
    // A name that is free needs no delete, and can name no input: one call, where a tile
    // pyramid makes thousands. Over an earlier run's outputs nearly every name is taken, so
    // once one is, the next is looked up first and that call, bound to fail, is left out.
    std::optional<FileId> taken;
    if (ctx.namesTaken)
        taken = ctx.files.identify(path);
    if (!taken) {
        if (FileHandle file = ctx.files.createNew(path)) {
            ctx.namesTaken = false;
            return file;
        }
        taken = ctx.files.identify(path);
    }
    ctx.namesTaken = taken.has_value();
    // Checked before the delete: a base name that matches earlier outputs could otherwise
    // replace an input of this run before it is read.
    if (taken && ctx.isInput(*taken)) {
        ctx.outputFailed = true;
        ctx.messages.show(msg::kOutputIsInput, msg::kConfirm, Owner::MainWindow);
        return {};
    }
    ctx.files.remove(path);
    FileHandle file = ctx.files.createNew(path);
    if (!file) {
        ctx.outputFailed = true;
        ctx.messages.show(cannotOpenText, msg::kConfirm, Owner::MainWindow);
    }
    return file;
}

bool writeOutput(RunContext& ctx, FileHandle file, const std::string& path, std::span<const std::uint8_t> data)
{
    if (ctx.files.write(file, data))
        return true;
    ctx.outputFailed = true;
    ctx.messages.show(msg::kWriteFailed, msg::kWriteFailedCaption, Owner::None);
    file.close();
    ctx.files.remove(path);
    return false;
}

} // namespace velmora
