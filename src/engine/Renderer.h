#pragma once
// Draws the running scene with an SDL renderer: pictures at their content size
// scaled to the frame, text rasterised at the frame's pixel density.
//
// It draws in one of three ways, chosen once:
// - by texture: SDL's renderer (a GPU) draws and scales whole textures;
// - software: with SDL's software renderer (the window without a GPU) the
//   pictures are scaled here, with the same filter and to the same pixels as
//   SDL would, once per size they are drawn at rather than once per frame;
// - offscreen: a screenshot, where only the part of a picture that shows is
//   decoded and scaled, straight into the target surface.
// What is kept between frames is in PictureCache; screenshots in Screenshot.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/FirstFramePictures.h"
#include "engine/Geometry.h"
#include "engine/PictureCache.h"

struct SDL_Point;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

class Node;
class PictureCache;
class View;
struct Picture;
struct Placement;

class Renderer {
public:
    // Does not own the SDL renderer.
    Renderer(SDL_Renderer* sdl, const View& view);
    // Offscreen: draws into `target`, which holds the frame's pixels only, and
    // of which `sdl` is a software renderer (it draws what can't be drawn
    // here). Owns neither.
    Renderer(SDL_Renderer* sdl, const View& view, SDL_Surface* target);
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Headless: draws the scene into an offscreen surface of the view's screen
    // size, as SDL's software renderer would, and writes it as PNG. Returns
    // false (after one stderr line) when it can't.
    static bool renderToPng(Node* scene, const View& view, const std::string& path);

    // The pictures that drawing `scene` in `view` would draw, and where,
    // worked out without drawing and without an SDL renderer: for decoding
    // them ahead (FirstFramePictures).
    static std::vector<PictureUse> picturesDrawn(Node* scene, const View& view);
    // Takes pictures decoded ahead into the caches, as if this renderer had
    // decoded them for its first frame.
    void takeDecoded(FirstFramePictures& pictures);
    // Offscreen, before drawScene: starts decoding, each on a thread of its
    // own, the parts of the scene's pictures that drawing will hold, so that
    // they are ready when drawing comes to them (meanwhile it draws the
    // biggest, a background too big to hold, as it decodes). The same
    // pixels are decoded as drawing would decode; a part that turns out not
    // to be what drawing needs is decoded again then.
    void decodeAhead(Node* scene);

    // Draws the scene's backdrop beside the frame (see drawBackdrop) or
    // clears the screen to black, then the scene tree in the view's frame,
    // which starts black.
    void drawScene(Node* scene);
    // Where the frame is not the whole screen: the backdrop picture of the
    // scene's backdrop sprite (Sprite::setBackdrop), drawn beside the frame
    // only, where the sprite puts it at the frame's scale; should it not
    // reach the screen's edges, it is drawn just large enough to, about the
    // same centre. False, drawing nothing, when the frame is the screen or
    // there is no backdrop. Offscreen, whose target is the frame alone,
    // drawScene leaves it to the screenshot.
    bool drawBackdrop(Node* scene);

    // For nodes' draw(): `rect` in window coordinates (origin lower-left).
    // `clip` is the part of the picture to show, in fractions of its size,
    // origin lower-left: {0,0,1,1} is all of it.
    void drawPicture(Picture& picture, Rect rect, Rect clip = {{0, 0}, {1, 1}});
    void drawSurface(SDL_Surface* surface, Rect rect, std::uintptr_t cacheKey);
    // Pixels per window unit (the view's scale).
    float pixelScale() const;
    SDL_Renderer* sdl() const { return sdl_; }

private:
    // Plan: nothing is drawn, the pictures are listed (picturesDrawn).
    enum class Mode { Texture, Software, Offscreen, Plan };

    // A picture by mode, and the SDL texture of the whole of it that every
    // mode falls back to.
    void drawBySdl(Picture& picture, Rect rect, Rect clip);
    // All of a picture at `at`, in the pixels of the current viewport.
    void drawWhole(Picture& picture, const Placement& at);
    // The picture already scaled for `at`, or scaled as it decodes when too big to hold.
    SDL_Texture* scaledCopy(Picture& picture, const Placement& at);
    // The scene's backdrop picture and where it goes; null when none shows.
    Picture* backdropPlacement(Node* scene, Placement& at) const;
    // The picture's texture, fit to be drawn at w x h pixels: one reduced
    // for the first frame gives way to the picture's own when that is more.
    const PictureCache::Texture* textureFor(Picture& picture, int w, int h);
    void drawSoftware(Picture& picture, Rect rect, Rect clip, const Placement& at);
    void drawOffscreen(Picture& picture, Rect rect, Rect clip, const Placement& at);
    // Offscreen: the picture's pixels that drawing `at` reads where it shows
    // in the target; false when none of it shows.
    bool offscreenNeed(const Placement& at, SDL_Rect& need) const;
    // Offscreen: what decodeAhead decoded of the picture, into the cache.
    void collectAhead(std::uintptr_t key);
    // Draws `at` from the picture's pixels covering `need`, decoded here.
    void drawDecoded(Picture& picture, Rect rect, Rect clip, const Placement& at, const SDL_Rect& need);
    // Draws `at` of `src`, whose pixel (0, 0) is `origin` of what is drawn.
    void drawPixels(std::uintptr_t key, SDL_Surface* src, SDL_Point origin, const Placement& at,
                    const char* what);
    // Copies a texture as SDL would copy `tint`: with its colour and alpha mods.
    void copyTinted(SDL_Texture* texture, SDL_Surface* tint, const SDL_Rect* src,
                    const SDL_Rect& dst);
    // Offscreen: copies left to SDL are drawn before pixels are written here.
    void flush();

    SDL_Renderer* sdl_;
    const View& view_;
    Mode mode_ = Mode::Texture;
    SDL_Surface* target_ = nullptr;  // offscreen: the screenshot
    bool queued_ = false;            // offscreen: a copy left to SDL waits in its queue
    std::unique_ptr<PictureCache> cache_;
    std::vector<PictureUse>* plan_ = nullptr;  // plan: the list being made
    struct Ahead;
    std::unique_ptr<Ahead> ahead_;  // offscreen: parts being decoded ahead
};

}  // namespace engine
