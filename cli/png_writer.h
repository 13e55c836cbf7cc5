#pragma once

#include "engine/image_canvas.h"
#include "platform/bytes.h"

#include <optional>

namespace velmora {

// The canvas as the bytes of an 8-bit RGB PNG file of its size, or nothing when it cannot be
// encoded (an empty canvas, no memory).
std::optional<Bytes> encodePng(const ImageCanvas& canvas);

} // namespace velmora
