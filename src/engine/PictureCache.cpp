/*
 * Keeps uploaded textures, scaled copies and decoded pixels in separate maps that share one key
 * and one frame counter. A lookup that hits stamps the entry with the current frame, and a miss
 * decodes, scales or uploads and then stores the result under that stamp. endFrame sweeps the
 * three maps by those stamps, so lookups belong between beginFrame and endFrame. Surfaces passed
 * to the take functions are freed or stored here, while those given to texture and makeScaled stay
 * with the caller.
 */
#include "engine/PictureCache.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/Log.h"
#include "engine/Placement.h"
#include "engine/PngInfo.h"
#include "engine/Resources.h"
#include "engine/SoftwareCopy.h"
#include "engine/StreamedPicture.h"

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

// Right and bottom edges are compared as x + w and y + h, so a rectangle contains itself and may
// touch the outer border.
bool contains(const SDL_Rect& outer, const SDL_Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

}  // namespace

PictureCache::PictureCache(SDL_Renderer* sdl) : sdl_(sdl) {}

// Must run while the renderer still exists, because SDL destroys a renderer's textures along with
// it. Entries in textures_ can hold null after a failed upload; scaled copies are stored only once
// made.
PictureCache::~PictureCache() {
    for (auto& [key, t] : textures_)
        if (t.texture) SDL_DestroyTexture(t.texture);
    for (auto& [key, list] : scaled_)
        for (auto& s : list) SDL_DestroyTexture(s.texture);
    for (auto& [key, p] : pixels_) SDL_FreeSurface(p.surface);
}

PictureCache::Texture& PictureCache::texture(std::uintptr_t key, SDL_Surface* surface, const char* what) {
    auto& entry = textures_[key];
    entry.lastUsed = frame_;
    // Surfaces are compared by address, not by content. A failed upload also records its surface,
    // so it is neither retried nor logged again while the same one is passed.
    if (entry.from != surface) {
        if (entry.texture) SDL_DestroyTexture(entry.texture);
        entry.from = surface;
        entry.w = surface->w;
        entry.h = surface->h;
        entry.texture = SDL_CreateTextureFromSurface(sdl_, surface);
        if (!entry.texture)
            logLine("cannot make a texture of %s: %s", what, SDL_GetError());
    }
    return entry;
}

PictureCache::Texture* PictureCache::pictureTexture(Picture& picture) {
    // An entry found here may hold a null texture from a failed upload, so the result's texture
    // needs its own check.
    if (auto it = textures_.find(picture.key); it != textures_.end()) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    SDL_Surface* surface = Resources::instance().surface(picture);
    if (!surface) return nullptr;
    Texture& t = texture(picture.key, surface, picture.name.c_str());
    // The texture holds the pixels now; they are decoded again if it goes idle.
    t.from = nullptr;
    Resources::instance().releaseSurface(picture);
    return &t;
}

SDL_Texture* PictureCache::heldTexture(std::uintptr_t key) {
    auto it = textures_.find(key);
    if (it == textures_.end() || !it->second.texture) return nullptr;
    it->second.lastUsed = frame_;
    return it->second.texture;
}

// Position in the frame is ignored: a 64x64 copy drawn at x = 10 serves again at x = 200. The
// pointer goes into the key's vector, so adding or removing copies invalidates it.
PictureCache::Scaled* PictureCache::findScaled(std::uintptr_t key, const Placement& at) {
    auto it = scaled_.find(key);
    if (it == scaled_.end()) return nullptr;
    for (auto& s : it->second) {
        if (s.w == at.dst.w && s.h == at.dst.h && SDL_RectEquals(&s.src, &at.src)) {
            s.lastUsed = frame_;
            return &s;
        }
    }
    return nullptr;
}

SDL_Texture* PictureCache::scaled(std::uintptr_t key, const Placement& at) {
    const Scaled* s = findScaled(key, at);
    return s ? s->texture : nullptr;
}

template <class Fill>
SDL_Texture* PictureCache::addScaled(std::uintptr_t key, const Placement& at, const SDL_Surface* like,
                                     Fill&& fill) {
    // The texture takes the pixel format of the surface, which lets fill write rows without
    // converting them.
    SDL_Texture* texture =
        SDL_CreateTexture(sdl_, like->format->format, SDL_TEXTUREACCESS_STREAMING, at.dst.w, at.dst.h);
    void* out = nullptr;
    int pitch = 0;
    if (!texture || SDL_LockTexture(texture, nullptr, &out, &pitch) != 0) {
        logLine("cannot make a scaled texture: %s", SDL_GetError());
        if (texture) SDL_DestroyTexture(texture);
        return nullptr;
    }
    fill(out, pitch);
    SDL_UnlockTexture(texture);
    // SDL creates textures with blending off, so the surface's mode is carried over; without it
    // transparent pixels would be drawn opaque.
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(const_cast<SDL_Surface*>(like), &mode);
    SDL_SetTextureBlendMode(texture, mode);
    auto& list = scaled_[key];
    // Room is made before the new copy goes in, so a list never exceeds the limit. With stamps 10,
    // 12, 9 and 12 the copy stamped 9 goes.
    if (list.size() >= kSizesPerSource) {
        auto oldest = std::min_element(list.begin(), list.end(), [](const Scaled& x, const Scaled& y) {
            return x.lastUsed < y.lastUsed;
        });
        SDL_DestroyTexture(oldest->texture);
        list.erase(oldest);
    }
    list.push_back({at.src, at.dst.w, at.dst.h, texture, frame_});
    return texture;
}

SDL_Texture* PictureCache::makeScaled(std::uintptr_t key, SDL_Surface* src, SDL_Point origin,
                                      const Placement& at) {
    if (const Scaled* s = findScaled(key, at)) return s->texture;
    // Shifts the source rectangle into the surface's own coordinates: at.src.x = 100 with origin.x
    // = 80 reads from column 20.
    const SDL_Rect part{at.src.x - origin.x, at.src.y - origin.y, at.src.w, at.src.h};
    return addScaled(key, at, src, [&](void* out, int pitch) {
        scaleLinear(src, part, at.dst.w, at.dst.h, {0, 0, at.dst.w, at.dst.h}, out, pitch);
    });
}

SDL_Texture* PictureCache::makeScaledWhileDecoding(const Picture& picture, const Placement& at) {
    if (const Scaled* s = findScaled(picture.key, at)) return s->texture;
    SDL_Surface* scaled = scaleWhileDecoding(picture.path, at);
    if (!scaled) return nullptr;
    takeScaled(picture.key, at, scaled);
    return scaled_[picture.key].back().texture;
}

// Rows copied as they are: the copy already has the size it is drawn at.
void PictureCache::takeScaled(std::uintptr_t key, const Placement& at, SDL_Surface* surface) {
    // A copy of the wrong size, or one already held, is skipped but still freed below. The row
    // copy counts four bytes per pixel, so the surface must be 32-bit.
    if (!findScaled(key, at) && surface->w == at.dst.w && surface->h == at.dst.h) {
        addScaled(key, at, surface, [&](void* out, int pitch) {
            const auto* from = static_cast<const std::uint8_t*>(surface->pixels);
            for (int y = 0; y < surface->h; ++y)
                std::memcpy(static_cast<std::uint8_t*>(out) + std::ptrdiff_t(y) * pitch,
                            from + std::ptrdiff_t(y) * surface->pitch, std::size_t(surface->w) * 4);
        });
    }
    SDL_FreeSurface(surface);
}

void PictureCache::takePixels(std::uintptr_t key, SDL_Surface* surface) {
    takePixels(key, surface, {0, 0, surface->w, surface->h});
}

void PictureCache::takePixels(std::uintptr_t key, SDL_Surface* surface, const SDL_Rect& area) {
    Pixels& p = pixels_[key];
    if (p.surface) SDL_FreeSurface(p.surface);
    p = {surface, area, frame_};
}

void PictureCache::takeTexture(std::uintptr_t key, SDL_Surface* surface, bool reduced) {
    // Starting from a fresh entry forces the upload, even if the new surface happens to have the
    // address of an earlier one.
    dropTexture(key);
    Texture& t = texture(key, surface, "a picture");
    // The surface is freed below, so its address must not stay behind for a later comparison.
    t.from = nullptr;
    t.reduced = reduced;
    SDL_FreeSurface(surface);
}

void PictureCache::dropTexture(std::uintptr_t key) {
    auto it = textures_.find(key);
    if (it == textures_.end()) return;
    if (it->second.texture) SDL_DestroyTexture(it->second.texture);
    textures_.erase(it);
}

PictureCache::Pixels* PictureCache::pixels(Picture& picture, const SDL_Rect& need) {
    auto it = pixels_.find(picture.key);
    if (it != pixels_.end() && contains(it->second.area, need)) {
        it->second.lastUsed = frame_;
        return &it->second;
    }
    SDL_Rect area = need;
    // Growing to the union keeps the earlier area covered: holding columns 0 to 99 and needing 80
    // to 139 decodes 0 to 139.
    if (it != pixels_.end()) SDL_UnionRect(&it->second.area, &need, &area);
    SDL_Surface* decoded = readPngRegion(picture.path, area);
    // Pixels held before are replaced only after a successful decode, so a failure leaves them in
    // place.
    if (!decoded) {
        leaveToSdl(picture.key);
        return nullptr;
    }
    Pixels& p = pixels_[picture.key];
    if (p.surface) SDL_FreeSurface(p.surface);
    p = {decoded, area, frame_};
    return &p;
}

void PictureCache::endFrame() {
    // Adding to the stamp avoids the unsigned wrap that frame_ - kIdleFrames would give in the
    // first frames. An entry last used in frame 10 stays through frame 130 and goes in 131.
    const auto idle = [&](std::uint64_t lastUsed) { return lastUsed + kIdleFrames < frame_; };
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (idle(it->second.lastUsed)) {
            if (it->second.texture) SDL_DestroyTexture(it->second.texture);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = scaled_.begin(); it != scaled_.end();) {
        auto& list = it->second;
        // remove_if tests each copy exactly once, so the predicate can destroy the texture as it
        // rejects it.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const Scaled& s) {
                                      if (!idle(s.lastUsed)) return false;
                                      SDL_DestroyTexture(s.texture);
                                      return true;
                                  }),
                   list.end());
        it = list.empty() ? scaled_.erase(it) : std::next(it);
    }
    for (auto it = pixels_.begin(); it != pixels_.end();) {
        if (idle(it->second.lastUsed)) {
            SDL_FreeSurface(it->second.surface);
            it = pixels_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace engine
