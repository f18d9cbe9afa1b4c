#pragma once
// Pictures worked from the decoder's rows as they come, never held whole: a
// big picture drawn smaller than its pixels (a background of the densest
// folder on a smaller screen) needs only its scaled copy kept, and a
// screenshot only the part that shows.
#include <string>

struct SDL_Rect;
struct SDL_Surface;

namespace engine {

struct Placement;

// Draws `at` of the PNG at `path` into `target`, decoding only `need` (the
// footprint of what shows, picture pixels) row by row from the top. False
// when the decoder can't read the picture, or the file breaks off partway
// (what was drawn by then stays): it is for SDL_image then, which says what
// is wrong.
bool drawWhileDecoding(const std::string& path, const SDL_Rect& need, const Placement& at,
                       SDL_Surface* target);

// `at.src` of the PNG at `path` scaled to `at.dst`'s size, the same pixels as
// scaling the decoded picture would give, in the layout readPngRegion gives
// (and so blending when the picture has alpha). Null when the decoder can't
// read the picture or the file breaks off. Safe on any thread: it touches
// nothing but the file and the new surface.
SDL_Surface* scaleWhileDecoding(const std::string& path, const Placement& at);

}  // namespace engine
