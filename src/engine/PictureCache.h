#pragma once
// What the renderer keeps between frames, by picture or surface key: whole
// pictures and texts as SDL textures, copies scaled to the size they are
// drawn at, and decoded pixels. Anything unused for a couple of seconds of
// frames is let go and made again if it shows up later, so changing labels
// and pictures seen once don't pile up.
#include <SDL_rect.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace engine {

struct Picture;
struct Placement;

class PictureCache {
public:
    // Does not own the SDL renderer; owns every texture and surface it holds.
    explicit PictureCache(SDL_Renderer* sdl);
    ~PictureCache();
    PictureCache(const PictureCache&) = delete;
    PictureCache& operator=(const PictureCache&) = delete;

    // A frame begins: what is looked up from now on counts as used in it.
    void beginFrame() { ++frame_; }
    // A frame is drawn: what has been idle too long goes.
    void endFrame();

    // A whole picture or text as an SDL texture of w x h pixels.
    struct Texture {
        SDL_Texture* texture = nullptr;  // null when it could not be made
        const SDL_Surface* from = nullptr;
        int w = 0;
        int h = 0;
        std::uint64_t lastUsed = 0;
        // Made from a copy scaled down to the size a frame drew the picture
        // at: drawing it larger needs the picture's own pixels.
        bool reduced = false;
    };
    // The texture of `surface`, made again when the key's surface changed.
    // `what` names it in the message when SDL can't make it.
    Texture& texture(std::uintptr_t key, SDL_Surface* surface, const char* what);
    // The picture's texture, decoded for it when there is none; null when the
    // picture can't be read.
    Texture* pictureTexture(Picture& picture);
    // The texture already held under `key`, or null.
    SDL_Texture* heldTexture(std::uintptr_t key);
    // Lets the texture under `key` go.
    void dropTexture(std::uintptr_t key);

    // A copy of `at.src` of `key`'s pixels scaled to `at.dst`'s size, if one
    // is made already (so the pixels need not be decoded for it).
    SDL_Texture* scaled(std::uintptr_t key, const Placement& at);
    // Makes that copy from `src`, whose pixel (0, 0) is `origin` of what is
    // drawn; null (after a message) when SDL can't.
    SDL_Texture* makeScaled(std::uintptr_t key, SDL_Surface* src, SDL_Point origin, const Placement& at);
    // Makes that copy from the picture's file, scaled while decoding, so the
    // whole of it is never held; null when the decoder can't.
    SDL_Texture* makeScaledWhileDecoding(const Picture& picture, const Placement& at);

    // Pixels decoded ahead of the first frame (FirstFramePictures), taken
    // over: `surface` is freed or kept here from now on. A copy already
    // scaled to `at`'s size becomes the scaled copy for `at`; a whole
    // picture is kept as its pixels, or a part of it as the pixels of
    // `area` (the picture's pixels it holds).
    void takeScaled(std::uintptr_t key, const Placement& at, SDL_Surface* surface);
    void takePixels(std::uintptr_t key, SDL_Surface* surface);
    void takePixels(std::uintptr_t key, SDL_Surface* surface, const SDL_Rect& area);
    // The same when SDL draws whole textures: a copy already scaled becomes
    // a reduced texture, a whole picture the picture's texture.
    void takeTexture(std::uintptr_t key, SDL_Surface* surface, bool reduced);

    // Decoded pictures laid out as their textures would be, holding `area` of
    // the picture: all of it for the window, what shows for a screenshot.
    struct Pixels {
        SDL_Surface* surface = nullptr;
        SDL_Rect area{};
        std::uint64_t lastUsed = 0;
    };
    // The picture's pixels covering `need`, decoded when not held; null when
    // the decoder can't read it (it is then left to SDL from now on).
    Pixels* pixels(Picture& picture, const SDL_Rect& need);

    // Pictures of a kind that only SDL_image reads; SDL draws them itself.
    bool sdlOnly(std::uintptr_t key) const { return sdlOnly_.count(key) != 0; }
    void leaveToSdl(std::uintptr_t key) { sdlOnly_.insert(key); }

private:
    struct Scaled {
        SDL_Rect src{};
        int w = 0;
        int h = 0;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    Scaled* findScaled(std::uintptr_t key, const Placement& at);
    // A new scaled copy of `at`'s size, its pixels written by `fill(out, pitch)`.
    template <class Fill>
    SDL_Texture* addScaled(std::uintptr_t key, const Placement& at, const SDL_Surface* like, Fill&& fill);

    SDL_Renderer* sdl_;
    std::uint64_t frame_ = 0;
    std::unordered_map<std::uintptr_t, Texture> textures_;
    std::unordered_map<std::uintptr_t, std::vector<Scaled>> scaled_;
    std::unordered_map<std::uintptr_t, Pixels> pixels_;
    std::unordered_set<std::uintptr_t> sdlOnly_;
};

}  // namespace engine
