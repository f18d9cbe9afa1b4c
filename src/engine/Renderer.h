#pragma once
// Draws the running scene with an SDL renderer: pictures at their content size
// scaled to the frame, text rasterised at the frame's pixel density.
//
// With SDL's software renderer (the window without a GPU, and screenshots)
// the pictures are scaled here, with the same filter and to the same pixels
// as SDL would: a screenshot scales only the part of a picture that shows,
// from just that part decoded, and a window scales a picture once per size it
// is drawn at rather than once per frame.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/Geometry.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class Node;
class View;
struct Picture;

class Renderer {
public:
    // Does not own the SDL renderer.
    Renderer(SDL_Renderer* sdl, const View& view);
    ~Renderer();

    // Headless: draws the scene into an offscreen surface of the view's frame
    // size, as SDL's software renderer would, and writes it as PNG. Returns
    // false (after one stderr line) when it can't.
    static bool renderToPng(Node* scene, const View& view, const std::string& path);

    // Clears to black and draws the scene tree.
    void drawScene(Node* scene);

    // For nodes' draw(): `rect` in window coordinates (origin lower-left).
    // `clip` is the part of the picture to show, in fractions of its size,
    // origin lower-left: {0,0,1,1} is all of it.
    void drawPicture(Picture& picture, Rect rect, Rect clip = {{0, 0}, {1, 1}});
    void drawSurface(SDL_Surface* surface, Rect rect, std::uintptr_t cacheKey);
    // Pixels per window unit (the view's scale).
    float pixelScale() const;
    SDL_Renderer* sdl() const { return sdl_; }

private:
    SDL_Renderer* sdl_;
    const View& view_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
