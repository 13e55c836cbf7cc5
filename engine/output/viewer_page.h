#pragma once

#include "engine/output/names.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

// The pyramid viewer: one page per pyramid (PREFIX + "viewer.html") and one library per output
// folder, which every page there loads from beside it. Both are built into the program from
// data/viewer/, so a run needs nothing installed and nothing from the network.

// The library, velmora-viewer.js: the deep-zoom library with its licence, and Velmora's tile
// source over it.
std::span<const std::uint8_t> viewerLibrary();
// The page template, with @TITLE@, @LIBRARY@ and @DESCRIPTOR@ in it.
std::string_view viewerTemplate();

// The page that shows the pyramid `descriptorJson` describes, its tiles loaded from the page's
// own folder. `title` is the page's title (the source's file name). The descriptor is inlined
// whole; a "<" in it is written as \u003c, so no text in it can end the script it is in.
std::string viewerPage(std::string_view descriptorJson, std::string_view title);

} // namespace velmora
