#pragma once
// The three sets of pictures and the screen each was drawn for: start-up
// takes the set by the height of the frame the game draws in (the frame
// inside the safe insets; above 1024 hd2, above 480 hd1, else sd). The web
// page picks its data package by the same numbers and the same frame, which
// the build hands it from here (tools/PageFacts.cpp).
#include <initializer_list>
#include <string_view>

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

// The set for a frame this high.
inline const ResourceSet& forFrameHeight(float height) {
    if (height > mediumResource.frameSize.height) return largeResource;
    if (height > smallResource.frameSize.height) return mediumResource;
    return smallResource;
}

// The set whose folder is `name`; nullptr for none of them.
inline const ResourceSet* named(std::string_view name) {
    for (const ResourceSet* set : {&smallResource, &mediumResource, &largeResource})
        if (name == set->folder) return set;
    return nullptr;
}

}  // namespace ResourceFolders
