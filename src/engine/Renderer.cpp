#include "engine/Renderer.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "engine/Node.h"
#include "engine/Resources.h"
#include "engine/SurfaceKey.h"
#include "engine/View.h"

namespace engine {

namespace {

// A texture unused for this many frames is let go; it is made again from its
// surface if the picture shows up later. Keeps changing labels from piling up
// textures.
constexpr std::uint64_t kIdleFrames = 120;

// One rounding for every edge, so two pictures that meet at a window
// coordinate meet at the same pixel. Far-off nodes are pinned well outside
// any frame instead of overflowing.
int edge(double v) { return int(std::clamp(std::floor(v + 0.5), -1e8, 1e8)); }

}  // namespace

struct Renderer::Impl {
    struct Entry {
        SDL_Surface* surface = nullptr;
        SDL_Texture* texture = nullptr;  // null when it could not be made
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::uintptr_t, Entry> textures;
    std::uint64_t frame = 0;

    void destroy(Entry& e) {
        if (e.texture) SDL_DestroyTexture(e.texture);
        e.texture = nullptr;
    }

    SDL_Texture* textureFor(SDL_Renderer* sdl, SDL_Surface* surface, std::uintptr_t key,
                            const char* what) {
        auto& entry = textures[key];
        entry.lastUsed = frame;
        if (entry.surface != surface) {
            destroy(entry);
            entry.surface = surface;
            entry.texture = SDL_CreateTextureFromSurface(sdl, surface);
            if (!entry.texture)
                std::fprintf(stderr, "huemunch: cannot make a texture of %s: %s\n", what,
                             SDL_GetError());
        }
        return entry.texture;
    }

    // `rect` in window coordinates, `clip` in fractions of the surface with
    // the origin lower-left (the surface's rows run top-down).
    void copy(SDL_Renderer* sdl, const View& view, SDL_Surface* surface, std::uintptr_t key,
              const char* what, Rect rect, Rect clip) {
        if (!sdl) return;
        for (float v : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height,
                        clip.origin.x, clip.origin.y, clip.size.width, clip.size.height})
            if (!std::isfinite(v)) return;
        const double w = surface->w;
        const double h = surface->h;
        const int srcLeft = edge(clip.origin.x * w);
        const int srcRight = edge((double(clip.origin.x) + clip.size.width) * w);
        const int srcTop = edge((1.0 - clip.origin.y - clip.size.height) * h);
        const int srcBottom = edge((1.0 - clip.origin.y) * h);
        if (srcRight <= srcLeft || srcBottom <= srcTop) return;
        const SDL_Rect src{srcLeft, srcTop, srcRight - srcLeft, srcBottom - srcTop};

        const double scale = view.scale();
        const Vec2 vo = view.visibleOrigin();
        const double frameH = view.frameSize().height;
        const int left = edge((rect.origin.x - vo.x) * scale);
        const int right = edge((double(rect.origin.x) + rect.size.width - vo.x) * scale);
        const int top = edge(frameH - (double(rect.origin.y) + rect.size.height - vo.y) * scale);
        const int bottom = edge(frameH - (rect.origin.y - vo.y) * scale);
        if (right <= left || bottom <= top) return;
        const SDL_Rect dst{left, top, right - left, bottom - top};

        SDL_Texture* texture = textureFor(sdl, surface, key, what);
        if (!texture) return;
        // Text is rasterised white and tinted through the surface's colour mod.
        Uint8 r = 255, g = 255, b = 255, a = 255;
        SDL_GetSurfaceColorMod(surface, &r, &g, &b);
        SDL_GetSurfaceAlphaMod(surface, &a);
        SDL_SetTextureColorMod(texture, r, g, b);
        SDL_SetTextureAlphaMod(texture, a);
        SDL_RenderCopy(sdl, texture, &src, &dst);
    }
};

Renderer::Renderer(SDL_Renderer* sdl, const View& view)
    : sdl_(sdl), view_(view), impl_(std::make_unique<Impl>()) {
    // Pictures are drawn scaled from their folder's density to the frame's;
    // linear filtering keeps them smooth. Read when a texture is made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
}

Renderer::~Renderer() {
    for (auto& [key, entry] : impl_->textures) impl_->destroy(entry);
}

float Renderer::pixelScale() const { return view_.scale(); }

void Renderer::drawScene(Node* scene) {
    ++impl_->frame;
    if (!sdl_) return;
    SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
    SDL_RenderClear(sdl_);

    struct Walk {
        Renderer& renderer;
        void operator()(Node* node) {
            if (!node || !node->isVisible()) return;
            node->draw(renderer, node->worldOrigin());
            for (Node* child : node->children()) (*this)(child);
        }
    };
    Walk{*this}(scene);

    auto& textures = impl_->textures;
    for (auto it = textures.begin(); it != textures.end();) {
        if (it->second.lastUsed + kIdleFrames < impl_->frame) {
            impl_->destroy(it->second);
            it = textures.erase(it);
        } else {
            ++it;
        }
    }
}

void Renderer::drawPicture(Picture& picture, Rect rect, Rect clip) {
    SDL_Surface* surface = Resources::instance().surface(picture);
    if (!surface) return;
    impl_->copy(sdl_, view_, surface, surfaceKey(surface), picture.name.c_str(), rect, clip);
}

void Renderer::drawSurface(SDL_Surface* surface, Rect rect, std::uintptr_t cacheKey) {
    if (!surface) return;
    impl_->copy(sdl_, view_, surface, cacheKey ? cacheKey : surfaceKey(surface), "text", rect,
                Rect{{0, 0}, {1, 1}});
}

bool Renderer::renderToPng(Node* scene, const View& view, const std::string& path) {
    const int w = int(std::lround(view.frameSize().width));
    const int h = int(std::lround(view.frameSize().height));
    if (w <= 0 || h <= 0) {
        std::fprintf(stderr, "huemunch: cannot take a screenshot of a %dx%d frame\n", w, h);
        return false;
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!target) {
        std::fprintf(stderr, "huemunch: cannot make a %dx%d screenshot surface: %s\n", w, h,
                     SDL_GetError());
        return false;
    }
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    if (!sdl) {
        std::fprintf(stderr, "huemunch: cannot make a software renderer: %s\n", SDL_GetError());
        SDL_FreeSurface(target);
        return false;
    }
    {
        Renderer renderer(sdl, view);
        renderer.drawScene(scene);
        SDL_RenderFlush(sdl);
    }
    SDL_DestroyRenderer(sdl);
    const bool ok = IMG_SavePNG(target, path.c_str()) == 0;
    if (!ok) std::fprintf(stderr, "huemunch: cannot write %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(target);
    return ok;
}

}  // namespace engine
