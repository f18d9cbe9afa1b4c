#include "engine/StreamedPicture.h"

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "engine/Placement.h"
#include "engine/PngInfo.h"
#include "engine/SoftwareCopy.h"

namespace engine {

namespace {

// The two latest rows decoded from `png`, the columns it was opened with;
// the scaling asks for no others.
class LatestRows {
public:
    LatestRows(PngRows& png, int width) : png_(png) {
        slot_[0].resize(std::size_t(width) * 4);
        slot_[1].resize(std::size_t(width) * 4);
    }
    const void* operator()(int y) {
        for (int i = 0; i < 2; ++i)
            if (held_[i] == y) return slot_[i].data();
        if (y < next_) return nullptr;
        for (; next_ <= y; ++next_) {
            const bool keep = next_ >= y - 1;
            const int i = held_[0] < held_[1] ? 0 : 1;
            if (!png_.next(keep ? slot_[i].data() : nullptr)) return nullptr;
            if (keep) held_[i] = next_;
        }
        return slot_[held_[0] == y ? 0 : 1].data();
    }

private:
    PngRows& png_;
    std::vector<std::uint8_t> slot_[2];
    int held_[2] = {-1, -1};
    int next_ = 0;
};

}  // namespace

bool drawWhileDecoding(const std::string& path, const SDL_Rect& need, const Placement& at,
                       SDL_Surface* target) {
    PngRows png(path, need.x, need.w);
    if (!png.ok() || need.y + need.h > png.height()) return false;
    LatestRows latest(png, need.w);
    const SDL_Rect part{at.src.x - need.x, at.src.y, at.src.w, at.src.h};
    const SDL_BlendMode blend =
        png.format() == SDL_PIXELFORMAT_RGB888 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    return copyRowsLikeSoftwareRenderer(std::ref(latest), png.format(), blend, part, target, at.dst);
}

SDL_Surface* scaleWhileDecoding(const std::string& path, const Placement& at) {
    if (at.dst.w <= 0 || at.dst.h <= 0 || at.tooLong()) return nullptr;
    const SDL_Rect need = scaledFootprint(at.src, at.dst.w, at.dst.h, {0, 0, at.dst.w, at.dst.h});
    PngRows png(path, need.x, need.w);
    if (!png.ok() || need.y + need.h > png.height()) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, at.dst.w, at.dst.h, 32, png.format());
    if (!out) return nullptr;
    LatestRows latest(png, need.w);
    const SDL_Rect part{at.src.x - need.x, at.src.y, at.src.w, at.src.h};
    if (!scaleRowsLinear(std::ref(latest), part, at.dst.w, at.dst.h, out->pixels, out->pitch)) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    return out;
}

}  // namespace engine
