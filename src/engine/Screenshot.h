#pragma once
// Screenshots: the whole screen, the scene drawn in its frame and the rest
// dark, pixel for pixel as SDL's software renderer would draw it, written as
// PNG. A picture part too big to hold decoded is drawn from the decoder's
// rows as they come.
#include <string>

struct SDL_Rect;
struct SDL_Surface;

namespace engine {

class Node;
class View;
struct Placement;

// False (after one stderr line) when it can't.
bool writeScreenshot(Node* scene, const View& view, const std::string& path);

// Draws `at` of the PNG at `path` into `target`, decoding only `need` (the
// footprint of what shows, picture pixels) row by row from the top. False
// when the decoder can't read the picture, or the file breaks off partway
// (what was drawn by then stays): it is for SDL_image then, which says what
// is wrong.
bool drawWhileDecoding(const std::string& path, const SDL_Rect& need, const Placement& at,
                       SDL_Surface* target);

}  // namespace engine
