#include "engine/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/Node.h"
#include "engine/PngInfo.h"
#include "engine/Resources.h"
#include "engine/SoftwareCopy.h"
#include "engine/SurfaceKey.h"
#include "engine/View.h"

namespace engine {

namespace {

// A texture unused for this many frames is let go; it is made again from its
// surface if the picture shows up later. Keeps changing labels from piling up
// textures. Decoded pixels and scaled copies go the same way.
constexpr std::uint64_t kIdleFrames = 120;

// Scaled copies kept per picture or text. A moving sprite needs two (its
// edges round to one pixel more or less as it goes); a progress bar that
// fills needs a new one at every step, and only the latest matter.
constexpr std::size_t kSizesPerSource = 4;

// A screenshot holds the decoded part of a picture that shows only up to this
// size, so that a picture drawn again in the same frame (level buttons,
// candies) is decoded once; bigger parts are drawn as they are decoded.
constexpr std::int64_t kHeldBytes = 4 << 20;

// One rounding for every edge, so two pictures that meet at a window
// coordinate meet at the same pixel. Far-off nodes are pinned well outside
// any frame instead of overflowing.
int edge(double v) { return int(std::clamp(std::floor(v + 0.5), -1e8, 1e8)); }

enum class Mode {
    Texture,    // textures drawn and scaled by SDL's renderer (a GPU)
    Software,   // SDL's software renderer: textures scaled here, once per size
    Offscreen,  // a screenshot: pixels scaled and blended straight into it
};

bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

// Where a copy lands: `src` in the pixels of what is drawn, `dst` in frame
// pixels (origin top-left).
struct Placement {
    SDL_Rect src{};
    SDL_Rect dst{};
    bool scaled() const { return src.w != dst.w || src.h != dst.h; }
    bool tooLong() const {
        return std::max({src.w, src.h, dst.w, dst.h}) > kLongestScaledSide;
    }
};

}  // namespace

struct Renderer::Impl {
    SDL_Renderer* sdl;
    const View& view;
    Mode mode = Mode::Texture;
    SDL_Surface* target = nullptr;  // Offscreen: the screenshot
    std::uint64_t frame = 0;
    bool queued = false;  // Offscreen: a copy left to SDL waits in its queue

    // Whole pictures and texts as SDL textures, by key.
    struct Texture {
        SDL_Texture* texture = nullptr;  // null when it could not be made
        const SDL_Surface* from = nullptr;
        int w = 0;
        int h = 0;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::uintptr_t, Texture> textures;

    // Software: textures scaled to the size they are drawn at, by key.
    struct Scaled {
        SDL_Rect src{};
        int w = 0;
        int h = 0;
        SDL_Texture* texture = nullptr;
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::uintptr_t, std::vector<Scaled>> scaled;

    // Decoded pictures laid out as their textures would be, holding `area` of
    // the picture: all of it for the window, what shows for a screenshot.
    struct Pixels {
        SDL_Surface* surface = nullptr;
        SDL_Rect area{};
        std::uint64_t lastUsed = 0;
    };
    std::unordered_map<std::uintptr_t, Pixels> pixels;
    // Pictures of a kind that only SDL_image reads; SDL draws them itself.
    std::unordered_set<std::uintptr_t> sdlOnly;

    Impl(SDL_Renderer* s, const View& v) : sdl(s), view(v) {}

    ~Impl() {
        for (auto& [key, t] : textures)
            if (t.texture) SDL_DestroyTexture(t.texture);
        for (auto& [key, list] : scaled)
            for (auto& s : list) SDL_DestroyTexture(s.texture);
        for (auto& [key, p] : pixels) SDL_FreeSurface(p.surface);
    }

    bool place(Rect rect, Rect clip, int w, int h, Placement& at) const {
        for (float v : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height,
                        clip.origin.x, clip.origin.y, clip.size.width, clip.size.height})
            if (!std::isfinite(v)) return false;
        if (w <= 0 || h <= 0) return false;
        const int srcLeft = edge(clip.origin.x * double(w));
        const int srcRight = edge((double(clip.origin.x) + clip.size.width) * w);
        const int srcTop = edge((1.0 - clip.origin.y - clip.size.height) * h);
        const int srcBottom = edge((1.0 - clip.origin.y) * h);
        if (srcRight <= srcLeft || srcBottom <= srcTop) return false;
        at.src = {srcLeft, srcTop, srcRight - srcLeft, srcBottom - srcTop};

        const double scale = view.scale();
        const Vec2 vo = view.visibleOrigin();
        const double frameH = view.frameSize().height;
        const int left = edge((rect.origin.x - vo.x) * scale);
        const int right = edge((double(rect.origin.x) + rect.size.width - vo.x) * scale);
        const int top = edge(frameH - (double(rect.origin.y) + rect.size.height - vo.y) * scale);
        const int bottom = edge(frameH - (rect.origin.y - vo.y) * scale);
        if (right <= left || bottom <= top) return false;
        at.dst = {left, top, right - left, bottom - top};
        return true;
    }

    // --- SDL draws: the texture of the whole thing, scaled by the renderer ----

    Texture* textureOf(std::uintptr_t key, SDL_Surface* surface, const char* what) {
        auto& entry = textures[key];
        entry.lastUsed = frame;
        if (entry.from != surface) {
            if (entry.texture) SDL_DestroyTexture(entry.texture);
            entry.from = surface;
            entry.w = surface->w;
            entry.h = surface->h;
            entry.texture = SDL_CreateTextureFromSurface(sdl, surface);
            if (!entry.texture)
                std::fprintf(stderr, "huemunch: cannot make a texture of %s: %s\n", what,
                             SDL_GetError());
        }
        return &entry;
    }

    Texture* pictureTexture(Picture& picture) {
        if (auto it = textures.find(picture.key); it != textures.end()) {
            it->second.lastUsed = frame;
            return &it->second;
        }
        SDL_Surface* surface = Resources::instance().surface(picture);
        if (!surface) return nullptr;
        Texture* t = textureOf(picture.key, surface, picture.name.c_str());
        // The texture holds the pixels now; they are decoded again if it goes idle.
        t->from = nullptr;
        Resources::instance().releaseSurface(picture);
        return t;
    }

    void copyTexture(const Texture& t, const Placement& at) {
        SDL_RenderCopy(sdl, t.texture, &at.src, &at.dst);
        if (mode == Mode::Offscreen) queued = true;
    }

    void drawBySdl(Picture& picture, Rect rect, Rect clip) {
        Texture* t = pictureTexture(picture);
        if (!t || !t->texture) return;
        Placement at;
        if (place(rect, clip, t->w, t->h, at)) copyTexture(*t, at);
    }

    void drawSurfaceBySdl(SDL_Surface* surface, std::uintptr_t key, const Placement& at) {
        Texture* t = textureOf(key, surface, "text");
        if (!t->texture) return;
        // Text is rasterised white and tinted through the surface's colour mod.
        Uint8 r = 255, g = 255, b = 255, a = 255;
        SDL_GetSurfaceColorMod(surface, &r, &g, &b);
        SDL_GetSurfaceAlphaMod(surface, &a);
        SDL_SetTextureColorMod(t->texture, r, g, b);
        SDL_SetTextureAlphaMod(t->texture, a);
        copyTexture(*t, at);
    }

    // --- pixels decoded here ----------------------------------------------------

    // The source pixels that drawing `at` reads where it shows in `shown`
    // (frame pixels).
    static SDL_Rect footprint(const Placement& at, const SDL_Rect& shown) {
        const SDL_Rect window{shown.x - at.dst.x, shown.y - at.dst.y, shown.w, shown.h};
        if (!at.scaled()) return {at.src.x + window.x, at.src.y + window.y, window.w, window.h};
        return scaledFootprint(at.src, at.dst.w, at.dst.h, window);
    }

    // The picture's pixels covering `need`; null when this decoder can't read
    // it (it is then drawn by SDL from now on).
    Pixels* picturePixels(Picture& picture, const SDL_Rect& need) {
        auto it = pixels.find(picture.key);
        if (it != pixels.end() && contains(it->second.area, need)) {
            it->second.lastUsed = frame;
            return &it->second;
        }
        SDL_Rect area = need;
        if (it != pixels.end()) SDL_UnionRect(&it->second.area, &need, &area);
        SDL_Surface* decoded = readPngRegion(picture.path, area);
        if (!decoded) {
            sdlOnly.insert(picture.key);
            return nullptr;
        }
        Pixels& p = pixels[picture.key];
        if (p.surface) SDL_FreeSurface(p.surface);
        p = {decoded, area, frame};
        return &p;
    }

    // Offscreen: draws a part too big to hold straight from the decoder, `need`
    // (its footprint) row by row from the top. False when this decoder can't
    // read the picture.
    bool stream(Picture& picture, const SDL_Rect& need, const Placement& at) {
        PngRows png(picture.path, need.x, need.w);
        if (!png.ok() || need.y + need.h > png.height()) return false;
        // The two latest rows decoded; the copy asks for no others.
        struct Latest {
            PngRows& png;
            std::vector<std::uint8_t> slot[2];
            int held[2] = {-1, -1};
            int next = 0;
            const void* operator()(int y) {
                for (int i = 0; i < 2; ++i)
                    if (held[i] == y) return slot[i].data();
                if (y < next) return nullptr;
                for (; next <= y; ++next) {
                    const bool keep = next >= y - 1;
                    const int i = held[0] < held[1] ? 0 : 1;
                    if (!png.next(keep ? slot[i].data() : nullptr)) return nullptr;
                    if (keep) held[i] = next;
                }
                return slot[held[0] == y ? 0 : 1].data();
            }
        } latest{png, {}, {-1, -1}, 0};
        latest.slot[0].resize(std::size_t(need.w) * 4);
        latest.slot[1].resize(std::size_t(need.w) * 4);
        if (queued) {
            SDL_RenderFlush(sdl);
            queued = false;
        }
        const SDL_Rect part{at.src.x - need.x, at.src.y, at.src.w, at.src.h};
        const SDL_BlendMode blend =
            png.format() == SDL_PIXELFORMAT_RGB888 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
        if (!copyRowsLikeSoftwareRenderer(std::ref(latest), png.format(), blend, part, target, at.dst)) {
            // The file breaks off partway: SDL_image is asked, and says what
            // is wrong; what was drawn by then stays.
            sdlOnly.insert(picture.key);
        }
        return true;
    }

    // Software: a texture of `at.src` of `src` scaled to `at.dst`'s size, made
    // once and kept while it is drawn.
    SDL_Texture* scaledTexture(std::uintptr_t key, SDL_Surface* src, SDL_Point origin,
                               const Placement& at) {
        auto& list = scaled[key];
        for (auto& s : list) {
            if (s.w == at.dst.w && s.h == at.dst.h && SDL_RectEquals(&s.src, &at.src)) {
                s.lastUsed = frame;
                return s.texture;
            }
        }
        SDL_Texture* texture = SDL_CreateTexture(sdl, src->format->format,
                                                 SDL_TEXTUREACCESS_STREAMING, at.dst.w, at.dst.h);
        void* out = nullptr;
        int pitch = 0;
        if (!texture || SDL_LockTexture(texture, nullptr, &out, &pitch) != 0) {
            std::fprintf(stderr, "huemunch: cannot make a scaled texture: %s\n", SDL_GetError());
            if (texture) SDL_DestroyTexture(texture);
            return nullptr;
        }
        const SDL_Rect part{at.src.x - origin.x, at.src.y - origin.y, at.src.w, at.src.h};
        scaleLinear(src, part, at.dst.w, at.dst.h, {0, 0, at.dst.w, at.dst.h}, out, pitch);
        SDL_UnlockTexture(texture);
        SDL_BlendMode mode = SDL_BLENDMODE_NONE;
        SDL_GetSurfaceBlendMode(src, &mode);
        SDL_SetTextureBlendMode(texture, mode);
        if (list.size() >= kSizesPerSource) {
            auto oldest = std::min_element(list.begin(), list.end(), [](const Scaled& x, const Scaled& y) {
                return x.lastUsed < y.lastUsed;
            });
            SDL_DestroyTexture(oldest->texture);
            list.erase(oldest);
        }
        list.push_back({at.src, at.dst.w, at.dst.h, texture, frame});
        return texture;
    }

    // Draws `at` of `src`, whose pixel (0, 0) is `origin` of what is drawn.
    void drawPixels(std::uintptr_t key, SDL_Surface* src, SDL_Point origin, const Placement& at,
                    const char* what) {
        if (mode == Mode::Offscreen) {
            if (queued) {
                SDL_RenderFlush(sdl);
                queued = false;
            }
            const SDL_Rect part{at.src.x - origin.x, at.src.y - origin.y, at.src.w, at.src.h};
            copyLikeSoftwareRenderer(src, part, target, at.dst);
            return;
        }
        if (!at.scaled()) {
            // Held whole (origin 0, 0), so SDL's texture of it is the same.
            Texture* t = textureOf(key, src, what);
            if (!t->texture) return;
            Uint8 r = 255, g = 255, b = 255, a = 255;
            SDL_GetSurfaceColorMod(src, &r, &g, &b);
            SDL_GetSurfaceAlphaMod(src, &a);
            SDL_SetTextureColorMod(t->texture, r, g, b);
            SDL_SetTextureAlphaMod(t->texture, a);
            SDL_RenderCopy(sdl, t->texture, &at.src, &at.dst);
            return;
        }
        SDL_Texture* texture = scaledTexture(key, src, origin, at);
        if (!texture) return;
        Uint8 r = 255, g = 255, b = 255, a = 255;
        SDL_GetSurfaceColorMod(src, &r, &g, &b);
        SDL_GetSurfaceAlphaMod(src, &a);
        SDL_SetTextureColorMod(texture, r, g, b);
        SDL_SetTextureAlphaMod(texture, a);
        SDL_RenderCopy(sdl, texture, nullptr, &at.dst);
    }

    // Software: whether `key`'s scaled copy at `at` is already made, so the
    // picture need not be decoded for it.
    SDL_Texture* readyScaled(std::uintptr_t key, const Placement& at) {
        auto it = scaled.find(key);
        if (it == scaled.end()) return nullptr;
        for (auto& s : it->second) {
            if (s.w == at.dst.w && s.h == at.dst.h && SDL_RectEquals(&s.src, &at.src)) {
                s.lastUsed = frame;
                return s.texture;
            }
        }
        return nullptr;
    }

    void sweep() {
        const auto idle = [&](std::uint64_t lastUsed) { return lastUsed + kIdleFrames < frame; };
        for (auto it = textures.begin(); it != textures.end();) {
            if (idle(it->second.lastUsed)) {
                if (it->second.texture) SDL_DestroyTexture(it->second.texture);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
        for (auto it = scaled.begin(); it != scaled.end();) {
            auto& list = it->second;
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [&](const Scaled& s) {
                                          if (!idle(s.lastUsed)) return false;
                                          SDL_DestroyTexture(s.texture);
                                          return true;
                                      }),
                       list.end());
            it = list.empty() ? scaled.erase(it) : std::next(it);
        }
        for (auto it = pixels.begin(); it != pixels.end();) {
            if (idle(it->second.lastUsed)) {
                SDL_FreeSurface(it->second.surface);
                it = pixels.erase(it);
            } else {
                ++it;
            }
        }
    }
};

Renderer::Renderer(SDL_Renderer* sdl, const View& view)
    : sdl_(sdl), view_(view), impl_(std::make_unique<Impl>(sdl, view)) {
    // Pictures are drawn scaled from their folder's density to the frame's;
    // linear filtering keeps them smooth. Read when a texture is made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_RendererInfo info{};
    if (sdl && SDL_GetRendererInfo(sdl, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        impl_->mode = Mode::Software;
}

Renderer::~Renderer() = default;

float Renderer::pixelScale() const { return view_.scale(); }

void Renderer::drawScene(Node* scene) {
    auto& d = *impl_;
    ++d.frame;
    if (!sdl_) return;
    if (d.mode == Mode::Offscreen) {
        SDL_FillRect(d.target, nullptr, SDL_MapRGBA(d.target->format, 0, 0, 0, 255));
    } else {
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        SDL_RenderClear(sdl_);
    }

    struct Walk {
        Renderer& renderer;
        void operator()(Node* node) {
            if (!node || !node->isVisible()) return;
            node->draw(renderer, node->worldOrigin());
            for (Node* child : node->children()) (*this)(child);
        }
    };
    Walk{*this}(scene);

    if (d.queued) {
        SDL_RenderFlush(sdl_);
        d.queued = false;
    }
    d.sweep();
}

void Renderer::drawPicture(Picture& picture, Rect rect, Rect clip) {
    auto& d = *impl_;
    if (!sdl_) return;
    if (d.mode == Mode::Texture || d.sdlOnly.count(picture.key)) {
        d.drawBySdl(picture, rect, clip);
        return;
    }
    Placement at;
    if (!d.place(rect, clip, picture.pixelWidth, picture.pixelHeight, at)) return;
    if (at.tooLong()) {
        d.drawBySdl(picture, rect, clip);
        return;
    }
    SDL_Rect need{0, 0, picture.pixelWidth, picture.pixelHeight};
    if (d.mode == Mode::Offscreen) {
        const SDL_Rect whole{0, 0, d.target->w, d.target->h};
        SDL_Rect shown;
        if (!SDL_IntersectRect(&at.dst, &whole, &shown)) return;
        need = d.footprint(at, shown);
        if (std::int64_t(need.w) * need.h * 4 > kHeldBytes) {
            if (!d.stream(picture, need, at)) {
                d.sdlOnly.insert(picture.key);
                d.drawBySdl(picture, rect, clip);
            } else if (d.sdlOnly.count(picture.key)) {
                d.drawBySdl(picture, rect, clip);
            }
            return;
        }
    } else if (at.scaled()) {
        if (SDL_Texture* ready = d.readyScaled(picture.key, at)) {
            SDL_RenderCopy(sdl_, ready, nullptr, &at.dst);
            return;
        }
    } else if (auto it = d.textures.find(picture.key); it != d.textures.end() && it->second.texture) {
        it->second.lastUsed = d.frame;
        SDL_RenderCopy(sdl_, it->second.texture, &at.src, &at.dst);
        return;
    }
    Impl::Pixels* px = d.picturePixels(picture, need);
    if (!px) {
        d.drawBySdl(picture, rect, clip);
        return;
    }
    d.drawPixels(picture.key, px->surface, {px->area.x, px->area.y}, at, picture.name.c_str());
}

void Renderer::drawSurface(SDL_Surface* surface, Rect rect, std::uintptr_t cacheKey) {
    auto& d = *impl_;
    if (!surface || !sdl_) return;
    const std::uintptr_t key = cacheKey ? cacheKey : surfaceKey(surface);
    Placement at;
    if (!d.place(rect, Rect{{0, 0}, {1, 1}}, surface->w, surface->h, at)) return;
    if (d.mode == Mode::Texture || !copiesAsIs(surface) || at.tooLong())
        d.drawSurfaceBySdl(surface, key, at);
    else
        d.drawPixels(key, surface, {0, 0}, at, "text");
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
    // Draws what this file can't itself (pictures only SDL_image reads).
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    if (!sdl) {
        std::fprintf(stderr, "huemunch: cannot make a software renderer: %s\n", SDL_GetError());
        SDL_FreeSurface(target);
        return false;
    }
    {
        Renderer renderer(sdl, view);
        renderer.impl_->mode = Mode::Offscreen;
        renderer.impl_->target = target;
        renderer.drawScene(scene);
    }
    SDL_DestroyRenderer(sdl);
    const bool ok = writePng(target, path);
    if (!ok) std::fprintf(stderr, "huemunch: cannot write %s: %s\n", path.c_str(), SDL_GetError());
    SDL_FreeSurface(target);
    return ok;
}

}  // namespace engine
