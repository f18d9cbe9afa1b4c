#include "engine/Renderer.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <map>
#include <system_error>
#include <utility>

#include "engine/Node.h"
#include "engine/PictureCache.h"
#include "engine/Placement.h"
#include "engine/PngInfo.h"
#include "engine/Resources.h"
#include "engine/Screenshot.h"
#include "engine/SoftwareCopy.h"
#include "engine/Sprite.h"
#include "engine/StreamedPicture.h"
#include "engine/SurfaceKey.h"
#include "engine/Threads.h"
#include "engine/View.h"

namespace engine {

namespace {

// A screenshot holds the decoded part of a picture that shows only up to this
// size, so that a picture drawn again in the same frame (level buttons,
// candies) is decoded once; bigger parts are drawn as they are decoded. The
// window holds no bigger picture whole either where it draws it scaled: it
// keeps only the scaled copy.
constexpr std::int64_t kHeldBytes = 4 << 20;

// The first visible backdrop sprite in drawing order, or null.
Sprite* backdropOf(Node* node) {
    if (!node || !node->isVisible()) return nullptr;
    if (auto* sprite = dynamic_cast<Sprite*>(node); sprite && sprite->isBackdrop()) return sprite;
    for (Node* child : node->children())
        if (Sprite* found = backdropOf(child)) return found;
    return nullptr;
}

}  // namespace

struct Renderer::Ahead {
    struct Part {
        SDL_Rect area;
        std::future<SDL_Surface*> pixels;
    };
    std::map<std::uintptr_t, Part> parts;
    ~Ahead() {
        for (auto& [key, part] : parts)
            if (SDL_Surface* s = part.pixels.get()) SDL_FreeSurface(s);
    }
};

Renderer::Renderer(SDL_Renderer* sdl, const View& view)
    : sdl_(sdl), view_(view), cache_(std::make_unique<PictureCache>(sdl)) {
    // Pictures are drawn scaled from their folder's density to the frame's;
    // linear filtering keeps them smooth. Read when a texture is made.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    SDL_RendererInfo info{};
    if (sdl && SDL_GetRendererInfo(sdl, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE))
        mode_ = Mode::Software;
}

Renderer::Renderer(SDL_Renderer* sdl, const View& view, SDL_Surface* target) : Renderer(sdl, view) {
    mode_ = Mode::Offscreen;
    target_ = target;
}

Renderer::~Renderer() = default;

void Renderer::decodeAhead(Node* scene) {
    if (!threadsAvailable() || mode_ != Mode::Offscreen || ahead_) return;
    // Each picture drawn once; one drawn at several places is left to
    // drawing, which decodes the part all of them need.
    std::map<std::uintptr_t, std::pair<Picture*, SDL_Rect>> wanted;
    std::map<std::uintptr_t, int> uses;
    for (const PictureUse& use : picturesDrawn(scene, view_)) {
        if (!use.picture) continue;
        if (++uses[use.picture->key] > 1) {
            wanted.erase(use.picture->key);
            continue;
        }
        SDL_Rect need;
        if (use.at.tooLong() || !offscreenNeed(use.at, need)) continue;
        // Worth a thread, and held once decoded rather than drawn as it decodes.
        const std::int64_t bytes = std::int64_t(need.w) * need.h * 4;
        if (bytes >= (64 << 10) && bytes <= kHeldBytes) wanted[use.picture->key] = {use.picture, need};
    }
    auto ahead = std::make_unique<Ahead>();
    for (auto& [key, want] : wanted) {
        try {
            auto pixels = std::async(std::launch::async, [path = want.first->path, area = want.second] {
                return readPngRegion(path, area);
            });
            ahead->parts.emplace(key, Ahead::Part{want.second, std::move(pixels)});
        } catch (const std::system_error&) {
            break;  // no more threads: drawing decodes the rest
        }
    }
    if (!ahead->parts.empty()) ahead_ = std::move(ahead);
}

void Renderer::collectAhead(std::uintptr_t key) {
    if (!ahead_) return;
    auto it = ahead_->parts.find(key);
    if (it == ahead_->parts.end()) return;
    if (SDL_Surface* s = it->second.pixels.get()) cache_->takePixels(key, s, it->second.area);
    ahead_->parts.erase(it);
}

std::vector<PictureUse> Renderer::picturesDrawn(Node* scene, const View& view) {
    std::vector<PictureUse> uses;
    Renderer planner(nullptr, view);
    planner.mode_ = Mode::Plan;
    planner.plan_ = &uses;
    planner.drawScene(scene);
    return uses;
}

void Renderer::takeDecoded(FirstFramePictures& pictures) {
    for (const FirstFramePictures::Decoded& d : pictures.take()) {
        const std::uintptr_t key = d.picture->key;
        if (mode_ == Mode::Software && d.scaled)
            cache_->takeScaled(key, d.at, d.surface);
        else if (mode_ == Mode::Software)
            cache_->takePixels(key, d.surface);
        else if (mode_ == Mode::Texture)
            cache_->takeTexture(key, d.surface, d.scaled);
        else
            SDL_FreeSurface(d.surface);
    }
}

bool Renderer::renderToPng(Node* scene, const View& view, const std::string& path) {
    return writeScreenshot(scene, view, path);
}

float Renderer::pixelScale() const { return view_.scale(); }

void Renderer::drawScene(Node* scene) {
    cache_->beginFrame();
    if (!sdl_ && mode_ != Mode::Plan) return;
    if (mode_ == Mode::Plan) {
        Placement at;
        if (Picture* backdrop = backdropPlacement(scene, at)) plan_->push_back({backdrop, at});
    } else if (mode_ == Mode::Offscreen) {
        SDL_FillRect(target_, nullptr, SDL_MapRGBA(target_->format, 0, 0, 0, 255));
    } else {
        // The whole screen dark, then everything drawn relative to the
        // frame and cut at its edges.
        SDL_RenderSetViewport(sdl_, nullptr);
        SDL_SetRenderDrawColor(sdl_, 0, 0, 0, 255);
        const Vec2 at = view_.frameOrigin();
        const Size size = view_.frameSize();
        const SDL_Rect frame{int(at.x), int(at.y), int(size.width), int(size.height)};
        // The frame starts dark, as a screenshot's does.
        if (drawBackdrop(scene))
            SDL_RenderFillRect(sdl_, &frame);
        else
            SDL_RenderClear(sdl_);
        SDL_RenderSetViewport(sdl_, &frame);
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

    flush();
    // The whole screen again for whoever reads or draws after the scene.
    if (mode_ == Mode::Texture || mode_ == Mode::Software) SDL_RenderSetViewport(sdl_, nullptr);
    cache_->endFrame();
}

// In screen pixels, with the viewport on the whole screen.
Picture* Renderer::backdropPlacement(Node* scene, Placement& at) const {
    if (view_.frameSize() == view_.screenSize()) return nullptr;
    Sprite* backdrop = backdropOf(scene);
    if (!backdrop) return nullptr;
    Resources& resources = Resources::instance();
    Picture* picture = resources.picture(backdrop->backdropPicture());
    // The page fetches it when first asked for; until it is there the sides stay dark.
    if (!picture || resources.isPending(*picture) || picture->pixelWidth <= 0 || picture->pixelHeight <= 0)
        return nullptr;
    const double w = view_.screenSize().width, h = view_.screenSize().height;
    // Its centre and size on the screen at the frame's scale.
    const Rect box = backdrop->worldRect();
    const Vec2 centre =
        view_.designToScreen({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    const Size units = resources.contentSizeOf(backdrop->backdropPicture());
    double pw = double(units.width) * backdrop->backdropScale() * view_.scale();
    double ph = double(units.height) * backdrop->backdropScale() * view_.scale();
    if (pw <= 0 || ph <= 0) return nullptr;
    // Larger, about the same centre, where it falls short of an edge.
    const double cx = centre.x, cy = centre.y;
    const double k = std::max({1.0, 2 * cx / pw, 2 * (w - cx) / pw, 2 * cy / ph, 2 * (h - cy) / ph});
    pw *= k, ph *= k;
    at.src = {0, 0, picture->pixelWidth, picture->pixelHeight};
    at.dst.x = int(std::floor(cx - pw / 2));
    at.dst.y = int(std::floor(cy - ph / 2));
    at.dst.w = int(std::ceil(cx + pw / 2)) - at.dst.x;
    at.dst.h = int(std::ceil(cy + ph / 2)) - at.dst.y;
    return picture;
}

bool Renderer::drawBackdrop(Node* scene) {
    Placement at;
    Picture* picture = sdl_ ? backdropPlacement(scene, at) : nullptr;
    if (!picture) return false;
    // Only the screen beside the frame is drawn: above, below, left and right
    // of it, whichever are there.
    const int w = int(view_.screenSize().width), h = int(view_.screenSize().height);
    const int fx = int(view_.frameOrigin().x), fy = int(view_.frameOrigin().y);
    const int fw = int(view_.frameSize().width), fh = int(view_.frameSize().height);
    const SDL_Rect beside[] = {{0, 0, w, fy},
                               {0, fy + fh, w, h - fy - fh},
                               {0, fy, fx, fh},
                               {fx + fw, fy, w - fx - fw, fh}};
    for (const SDL_Rect& part : beside) {
        if (part.w <= 0 || part.h <= 0) continue;
        SDL_RenderSetClipRect(sdl_, &part);
        drawWhole(*picture, at);
    }
    SDL_RenderSetClipRect(sdl_, nullptr);
    return true;
}

// The copy made for this size before; for a picture too big to hold whole,
// one made now as it is decoded. Null when the picture is to be decoded.
SDL_Texture* Renderer::scaledCopy(Picture& picture, const Placement& at) {
    SDL_Texture* ready = cache_->scaled(picture.key, at);
    if (!ready && std::int64_t(picture.pixelWidth) * picture.pixelHeight * 4 > kHeldBytes)
        ready = cache_->makeScaledWhileDecoding(picture, at);
    return ready;
}

void Renderer::drawWhole(Picture& picture, const Placement& at) {
    if (mode_ == Mode::Software && !at.tooLong() && !cache_->sdlOnly(picture.key)) {
        if (SDL_Texture* ready = scaledCopy(picture, at)) {
            SDL_RenderCopy(sdl_, ready, nullptr, &at.dst);
            return;
        }
        if (PictureCache::Pixels* px = cache_->pixels(picture, at.src)) {
            drawPixels(picture.key, px->surface, {px->area.x, px->area.y}, at, picture.name.c_str());
            return;
        }
    }
    const PictureCache::Texture* t = textureFor(picture, at.dst.w, at.dst.h);
    if (t && t->texture) SDL_RenderCopy(sdl_, t->texture, nullptr, &at.dst);
}

const PictureCache::Texture* Renderer::textureFor(Picture& picture, int w, int h) {
    const PictureCache::Texture* t = cache_->pictureTexture(picture);
    if (t && t->reduced && (w > t->w || h > t->h)) {
        // Drawn larger than the copy made for the first frame (the window
        // grew, or the backdrop asks for more): from the picture's own
        // pixels from now on.
        cache_->dropTexture(picture.key);
        t = cache_->pictureTexture(picture);
    }
    return t;
}

void Renderer::drawPicture(Picture& picture, Rect rect, Rect clip) {
    if (Resources::instance().isPending(picture)) return;
    if (mode_ == Mode::Plan) {
        Placement at;
        if (place(view_, rect, clip, picture.pixelWidth, picture.pixelHeight, at))
            plan_->push_back({&picture, at});
        return;
    }
    if (!sdl_) return;
    if (mode_ == Mode::Texture || cache_->sdlOnly(picture.key)) {
        drawBySdl(picture, rect, clip);
        return;
    }
    Placement at;
    if (!place(view_, rect, clip, picture.pixelWidth, picture.pixelHeight, at)) return;
    if (at.tooLong())
        drawBySdl(picture, rect, clip);
    else if (mode_ == Mode::Offscreen)
        drawOffscreen(picture, rect, clip, at);
    else
        drawSoftware(picture, rect, clip, at);
}

// The copy made for this size before, or the whole texture when it is drawn
// unscaled; the picture is decoded whole only when neither is there. A
// picture too big to hold is scaled as it is decoded.
void Renderer::drawSoftware(Picture& picture, Rect rect, Rect clip, const Placement& at) {
    if (at.scaled()) {
        if (SDL_Texture* ready = scaledCopy(picture, at)) {
            SDL_RenderCopy(sdl_, ready, nullptr, &at.dst);
            return;
        }
    } else if (SDL_Texture* held = cache_->heldTexture(picture.key)) {
        SDL_RenderCopy(sdl_, held, &at.src, &at.dst);
        return;
    }
    drawDecoded(picture, rect, clip, at, {0, 0, picture.pixelWidth, picture.pixelHeight});
}

// Only the source pixels that drawing `at` reads where it shows in the
// target are decoded; a part too big to hold is drawn as it is decoded.
bool Renderer::offscreenNeed(const Placement& at, SDL_Rect& need) const {
    const SDL_Rect whole{0, 0, target_->w, target_->h};
    SDL_Rect shown;
    if (!SDL_IntersectRect(&at.dst, &whole, &shown)) return false;
    const SDL_Rect window{shown.x - at.dst.x, shown.y - at.dst.y, shown.w, shown.h};
    need = at.scaled() ? scaledFootprint(at.src, at.dst.w, at.dst.h, window)
                       : SDL_Rect{at.src.x + window.x, at.src.y + window.y, window.w, window.h};
    return true;
}

void Renderer::drawOffscreen(Picture& picture, Rect rect, Rect clip, const Placement& at) {
    SDL_Rect need;
    if (!offscreenNeed(at, need)) return;
    if (std::int64_t(need.w) * need.h * 4 <= kHeldBytes) {
        drawDecoded(picture, rect, clip, at, need);
        return;
    }
    flush();
    if (!drawWhileDecoding(picture.path, need, at, target_)) {
        cache_->leaveToSdl(picture.key);
        drawBySdl(picture, rect, clip);
    }
}

void Renderer::drawDecoded(Picture& picture, Rect rect, Rect clip, const Placement& at,
                           const SDL_Rect& need) {
    collectAhead(picture.key);
    PictureCache::Pixels* px = cache_->pixels(picture, need);
    if (!px) {
        drawBySdl(picture, rect, clip);
        return;
    }
    drawPixels(picture.key, px->surface, {px->area.x, px->area.y}, at, picture.name.c_str());
}

void Renderer::drawSurface(SDL_Surface* surface, Rect rect, std::uintptr_t cacheKey) {
    if (!surface || !sdl_ || mode_ == Mode::Plan) return;
    const std::uintptr_t key = cacheKey ? cacheKey : surfaceKey(surface);
    Placement at;
    if (!place(view_, rect, Rect{{0, 0}, {1, 1}}, surface->w, surface->h, at)) return;
    if (mode_ == Mode::Texture || !copiesAsIs(surface) || at.tooLong()) {
        // Text is rasterised white and tinted through the surface's colour mod.
        const PictureCache::Texture& t = cache_->texture(key, surface, "text");
        if (t.texture) copyTinted(t.texture, surface, &at.src, at.dst);
    } else {
        drawPixels(key, surface, {0, 0}, at, "text");
    }
}

void Renderer::drawBySdl(Picture& picture, Rect rect, Rect clip) {
    const PictureCache::Texture* t = cache_->pictureTexture(picture);
    if (!t || !t->texture) return;
    Placement at;
    if (!place(view_, rect, clip, t->w, t->h, at)) return;
    if (t->reduced && (at.dst.w > at.src.w || at.dst.h > at.src.h)) {
        t = textureFor(picture, picture.pixelWidth, picture.pixelHeight);
        if (!t || !t->texture || !place(view_, rect, clip, t->w, t->h, at)) return;
    }
    SDL_RenderCopy(sdl_, t->texture, &at.src, &at.dst);
    if (mode_ == Mode::Offscreen) queued_ = true;
}

void Renderer::drawPixels(std::uintptr_t key, SDL_Surface* src, SDL_Point origin, const Placement& at,
                          const char* what) {
    if (mode_ == Mode::Offscreen) {
        flush();
        const SDL_Rect part{at.src.x - origin.x, at.src.y - origin.y, at.src.w, at.src.h};
        copyLikeSoftwareRenderer(src, part, target_, at.dst);
    } else if (!at.scaled()) {
        // Held whole (origin 0, 0), so SDL's texture of it is the same.
        const PictureCache::Texture& t = cache_->texture(key, src, what);
        if (t.texture) copyTinted(t.texture, src, &at.src, at.dst);
    } else if (SDL_Texture* texture = cache_->makeScaled(key, src, origin, at)) {
        copyTinted(texture, src, nullptr, at.dst);
    }
}

void Renderer::copyTinted(SDL_Texture* texture, SDL_Surface* tint, const SDL_Rect* src,
                          const SDL_Rect& dst) {
    Uint8 r = 255, g = 255, b = 255, a = 255;
    SDL_GetSurfaceColorMod(tint, &r, &g, &b);
    SDL_GetSurfaceAlphaMod(tint, &a);
    SDL_SetTextureColorMod(texture, r, g, b);
    SDL_SetTextureAlphaMod(texture, a);
    SDL_RenderCopy(sdl_, texture, src, &dst);
    if (mode_ == Mode::Offscreen) queued_ = true;
}

void Renderer::flush() {
    if (!queued_) return;
    SDL_RenderFlush(sdl_);
    queued_ = false;
}

}  // namespace engine
