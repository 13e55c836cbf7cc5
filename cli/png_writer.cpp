/*
 * Encodes a canvas as a PNG in memory with libpng's simplified API and saves it through
 * OutputFile. Encoding comes first, so a picture that cannot be encoded is reported without the
 * output ever being opened.
 */
#include "cli/png_writer.h"

#include "engine/output/output_file.h"
#include "platform/messages.h"

#include <png.h>

namespace velmora {

std::optional<Bytes> encodePng(const ImageCanvas& canvas)
{
    // Checked ahead of the casts below, which would turn a negative side into a huge unsigned one.
    if (canvas.width() <= 0 || canvas.height() <= 0)
        return std::nullopt;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(canvas.width());
    image.height = static_cast<png_uint_32>(canvas.height());
    image.format = PNG_FORMAT_RGB;
    const png_int_32 stride = canvas.width() * 3;

    // Encoded in memory and handed back, so the caller writes it through the file layer with
    // the rules every output follows.
    png_alloc_size_t size = 0;
    // Given no buffer, libpng only reports the size it needs.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, canvas.rgb().data(), stride, nullptr))
        return std::nullopt;
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, canvas.rgb().data(), stride, nullptr))
        return std::nullopt;
    // The second call sets size to the bytes really written; any surplus is cut off.
    out.resize(size);
    return out;
}

void saveGraph(const ImageCanvas& graph, const std::string& path, RunContext& ctx)
{
    const std::optional<Bytes> png = encodePng(graph);
    if (!png) {
        ctx.failOutput(path, false, MessageId::WriteFailed, msg::text(MessageId::WriteFailedCaption), Owner::None,
                       path + ": the picture could not be encoded");
        return;
    }
    OutputFile out(ctx, path, MessageId::CannotOpenGraph);
    if (out.write(*png))
        out.commit();
}

} // namespace velmora
