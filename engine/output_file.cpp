#include "engine/messages.h"
#include "engine/output_file.h"

namespace velmora {

FileHandle createOutput(RunContext& ctx, const std::string& path, const char* cannotOpenText)
{
    // A name that is free needs no delete, and can name no input: one call, where a tile
    // pyramid makes thousands.
    if (FileHandle file = ctx.files.createNew(path))
        return file;
    // Checked before the delete: a base name that matches earlier outputs could otherwise
    // replace an input of this run before it is read.
    if (ctx.isInput(path)) {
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
