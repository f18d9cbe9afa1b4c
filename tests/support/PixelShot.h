#pragma once
// Screenshots for drawing tests: a node tree drawn offscreen through
// Renderer::renderToPng into the build folder and read back pixel by pixel,
// plus small pictures of plain colours written on the fly, so that tests of
// the drawing code don't depend on how the game's own pictures look.
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {
class Node;
}

namespace testing_support {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class PixelShot {
public:
    // Draws `scene` with the director's view; `name` names the PNG file.
    PixelShot(engine::Node* scene, const std::string& name);
    ~PixelShot();
    PixelShot(const PixelShot&) = delete;
    PixelShot& operator=(const PixelShot&) = delete;

    bool ok() const { return surface_ != nullptr; }
    int width() const;
    int height() const;
    // Frame pixel, origin top-left.
    Rgb at(int x, int y) const;
    // Pixels that are not black.
    bool inked(int x, int y) const;
    // Bounding box of the inked pixels as {left, top, right, bottom}
    // (inclusive); all -1 when nothing is inked.
    std::vector<int> inkBounds() const;

private:
    SDL_Surface* surface_ = nullptr;
};

struct ColourBand {
    float fromUnit;  // left edge (bottom edge when across), in design units
    Rgb colour;
};

// Writes a PNG of width x height design units at `pixelsPerUnit`, filled with
// bands side by side, left to right, or `across`, bottom to top (each from
// its fromUnit to the next one's). Returns the path.
std::string writeBandPicture(const std::string& path, engine::Size units, float pixelsPerUnit,
                             const std::vector<ColourBand>& bands, bool across = false);

// A folder in the build tree for the test's own files (made if needed).
std::string scratchFolder(const std::string& name);

}  // namespace testing_support
