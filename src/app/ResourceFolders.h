#pragma once
// The three sets of pictures and the screen each was drawn for: start-up
// takes the set by the height of the frame the game draws in (above 1024
// hd2, above 480 hd1, else sd). The web page picks its data package by the
// same numbers, which the build hands it from here.
#include "engine/Geometry.h"

namespace ResourceFolders {

struct ResourceSet {
    engine::Size frameSize;
    char folder[100];
};

// Only the heights choose; the widths say which screen the art was made on.
inline constexpr ResourceSet smallResource{{320, 480}, "sd"};
inline constexpr ResourceSet mediumResource{{768, 1024}, "hd1"};
inline constexpr ResourceSet largeResource{{1536, 2048}, "hd2"};

}  // namespace ResourceFolders
