#pragma once
// Where a picture or text lands in the frame: the rectangle of its pixels
// that is drawn and the frame pixels it covers. Every draw goes through one
// placement so that every edge rounds the same way.
#include <SDL_rect.h>

#include <algorithm>

#include "engine/Geometry.h"
#include "engine/SoftwareCopy.h"

namespace engine {

class View;

// `src` in the pixels of what is drawn, `dst` in frame pixels (origin
// top-left).
struct Placement {
    SDL_Rect src{};
    SDL_Rect dst{};
    bool scaled() const { return src.w != dst.w || src.h != dst.h; }
    bool tooLong() const { return std::max({src.w, src.h, dst.w, dst.h}) > kLongestScaledSide; }
};

// Places `clip` (fractions of a w x h picture, origin lower-left) of a picture
// shown at `rect` (window coordinates, origin lower-left). False when nothing
// would show: an empty or non-finite rectangle, or no pixels.
bool place(const View& view, Rect rect, Rect clip, int w, int h, Placement& at);

}  // namespace engine
