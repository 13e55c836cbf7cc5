/*
 * Looks at an input ahead of the run: opens it, takes its identity and size, reads its head and
 * puts that through CheckInput. The first step to fail ends the look, and its message is returned
 * in the result instead of being shown. What was learnt before then, such as the size, stays
 * filled in.
 */
#include "engine/input/input_head.h"

#include "engine/input/tiff_input.h"
#include "platform/messages.h"

#include <algorithm>
#include <limits>

namespace velmora {

InputHead lookAtInput(FilePort& files, const std::string& path, std::int32_t position, InputNeeds needs,
                      std::string_view shown)
{
    InputHead in;
    // As the run says it: the file as shown and the system's reason.
    const auto refuse = [&](MessageId text, int error) {
        in.refusal = ShownMessage{ text, msg::text(MessageId::Confirm), std::string(shown) + ": " + reasonText(error) };
        in.head.clear();
        return std::move(in);
    };
    const FileResult<FileHandle> file = files.openRead(path);
    if (!file)
        return refuse(MessageId::CannotOpenInput, file.error);
    in.id = files.identify(*file);
    const FileResult<std::uint64_t> size = files.size(*file);
    if (!size)
        return refuse(MessageId::ReadFailed, size.error);
    in.size = *size;
    // The run reads its inputs' sizes as 32-bit numbers.
    if (*size > std::numeric_limits<std::uint32_t>::max())
        return refuse(MessageId::ReadFailed, fileerr::kTooLarge);
    // A file of 54 bytes gets a head of 54, so the read never asks for more than the file holds.
    in.head.resize(std::min<std::uint64_t>(*size, kInputHead));
    if (const FileStatus read = files.readAll(*file, in.head); !read)
        return refuse(MessageId::ReadFailed, read.error);
    readTiffHead(files, *file, *size, in.head);
    KeptMessage kept;
    // Even with no message kept, an empty one is stored, so the result still tests as refused.
    if (!CheckInput(position, in.head, *size, needs, kept, shown))
        in.refusal = kept.last.value_or(ShownMessage{});
    return in;
}

} // namespace velmora
