#pragma once

#include "engine/output/image_canvas.h"
#include "engine/working_state.h"
#include "platform/bytes.h"

#include <optional>

namespace velmora {

// The canvas as the bytes of an 8-bit RGB PNG file of its size, or nothing when it cannot be
// encoded (an empty canvas, no memory).
std::optional<Bytes> encodePng(const ImageCanvas& canvas);

// Saves the graph as the PNG file `path`, under the rules of every output: an older file is
// replaced, an input of the run never. A failure goes through ctx.fail.
void saveGraph(const ImageCanvas& graph, const std::string& path, RunContext& ctx);

} // namespace velmora
