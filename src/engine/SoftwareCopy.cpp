#include "engine/SoftwareCopy.h"

#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Log.h"

namespace engine {

namespace {

// Rows scaled at a time by copyLikeSoftwareRenderer, so that a big picture
// needs no frame-sized scratch surface.
constexpr int kStripRows = 64;

// Where one output pixel reads along one axis.
struct Tap {
    int first = 0;   // source index
    int second = 0;  // the next one; `first` again at the edges
    int weight = 0;  // of `second`, out of 128
};

// Taps of output pixels [from, from + count) when `srcLen` pixels become `dstLen`.
std::vector<Tap> taps(int srcLen, int dstLen, int from, int count) {
    const int step = int((std::uint32_t(srcLen) << 16) / std::uint32_t(dstLen));
    // Half a step in, rounded to nearest, then back by half a source pixel.
    const int start = int((std::int64_t(step) * 0x8000 + 0x8000) >> 16) - 0x8000;
    std::vector<Tap> out(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const int fp = start + (from + i) * step;
        const int index = int(std::uint32_t(fp) >> 16);
        if (fp < 0)
            out[i] = {0, 0, 0};
        else if (index > srcLen - 2)
            out[i] = {srcLen - 1, srcLen - 1, 0};
        else
            out[i] = {index, index + 1, (fp >> 9) & 127};
    }
    return out;
}

// `count` output rows into `out`; (left, top) is the scaled part's corner in
// the source and the taps are relative to it. `rowAt(y)` gives the source's
// row y, or null when it can't.
template <class RowAt>
bool scaleRows(RowAt&& rowAt, int left, int top, const std::vector<Tap>& cols, const Tap* rows,
               int count, void* out, int pitch) {
    const int lo = cols.front().first;
    const std::size_t span = std::size_t(cols.back().second - lo + 1) * 4;
    const std::ptrdiff_t skip = std::ptrdiff_t(left + lo) * 4;
    std::vector<std::uint16_t> mixed(span);
    for (int y = 0; y < count; ++y) {
        const Tap& r = rows[y];
        const auto* a = static_cast<const std::uint8_t*>(rowAt(top + r.first));
        const auto* b = static_cast<const std::uint8_t*>(rowAt(top + r.second));
        if (!a || !b) return false;
        a += skip;
        b += skip;
        const unsigned wb = unsigned(r.weight), wa = 128 - wb;
        for (std::size_t i = 0; i < span; ++i) mixed[i] = std::uint16_t(a[i] * wa + b[i] * wb);
        auto* o = static_cast<std::uint8_t*>(out) + std::ptrdiff_t(y) * pitch;
        for (const Tap& c : cols) {
            const std::uint16_t* p = &mixed[std::size_t(c.first - lo) * 4];
            const std::uint16_t* q = &mixed[std::size_t(c.second - lo) * 4];
            const unsigned wq = unsigned(c.weight), wp = 128 - wq;
            for (int k = 0; k < 4; ++k) o[k] = std::uint8_t((p[k] * wp + q[k] * wq) >> 14);
            o += 4;
        }
    }
    return true;
}

struct Style {
    std::uint32_t format = SDL_PIXELFORMAT_UNKNOWN;
    SDL_BlendMode blend = SDL_BLENDMODE_NONE;
    Uint8 r = 255, g = 255, b = 255, a = 255;
};

// Draws into `target` where `dst` shows (`shown`): the renderer scales into a
// scratch surface of the source's format with no mods, then blends that with
// the source's mods; so does this, a strip of rows at a time and only where
// it shows.
template <class RowAt>
bool copyStrips(RowAt&& rowAt, const Style& style, const SDL_Rect& part, SDL_Surface* target,
                const SDL_Rect& dst, const SDL_Rect& shown) {
    SDL_Surface* strip =
        SDL_CreateRGBSurfaceWithFormat(0, shown.w, std::min(shown.h, kStripRows), 32, style.format);
    if (!strip) {
        logLine("cannot scale a picture: %s", SDL_GetError());
        return true;
    }
    SDL_SetSurfaceColorMod(strip, style.r, style.g, style.b);
    SDL_SetSurfaceAlphaMod(strip, style.a);
    SDL_SetSurfaceBlendMode(strip, style.blend);
    const bool scaled = part.w != dst.w || part.h != dst.h;
    std::vector<Tap> cols, rows;
    if (scaled) {
        cols = taps(part.w, dst.w, shown.x - dst.x, shown.w);
        rows = taps(part.h, dst.h, shown.y - dst.y, shown.h);
    }
    bool ok = true;
    for (int y = 0; ok && y < shown.h; y += kStripRows) {
        const int count = std::min(kStripRows, shown.h - y);
        if (scaled) {
            ok = scaleRows(rowAt, part.x, part.y, cols, rows.data() + y, count, strip->pixels,
                           strip->pitch);
        } else {
            const int top = part.y + shown.y - dst.y + y;
            const std::size_t skip = std::size_t(part.x + shown.x - dst.x) * 4;
            for (int i = 0; ok && i < count; ++i) {
                const auto* from = static_cast<const std::uint8_t*>(rowAt(top + i));
                ok = from != nullptr;
                if (ok)
                    std::memcpy(static_cast<std::uint8_t*>(strip->pixels) + std::size_t(i) * strip->pitch,
                                from + skip, std::size_t(shown.w) * 4);
            }
        }
        if (!ok) break;
        SDL_Rect from{0, 0, shown.w, count};
        SDL_Rect to{shown.x, shown.y + y, shown.w, count};
        SDL_BlitSurface(strip, &from, target, &to);
    }
    SDL_FreeSurface(strip);
    return ok;
}

auto rowsOf(const SDL_Surface* s) {
    return [s](int y) -> const void* { return static_cast<const std::uint8_t*>(s->pixels) + std::ptrdiff_t(y) * s->pitch; };
}

}  // namespace

bool copiesAsIs(const SDL_Surface* surface) {
    if (!surface || SDL_MUSTLOCK(surface) || SDL_HasColorKey(const_cast<SDL_Surface*>(surface)))
        return false;
    switch (surface->format->format) {
        case SDL_PIXELFORMAT_ARGB8888:
        case SDL_PIXELFORMAT_ABGR8888:
        case SDL_PIXELFORMAT_RGBA8888:
        case SDL_PIXELFORMAT_BGRA8888:
        case SDL_PIXELFORMAT_RGB888:
        case SDL_PIXELFORMAT_BGR888:
            return true;
        default:
            return false;
    }
}

SDL_Rect scaledFootprint(const SDL_Rect& part, int width, int height, const SDL_Rect& window) {
    const auto cols = taps(part.w, width, window.x, window.w);
    const auto rows = taps(part.h, height, window.y, window.h);
    if (cols.empty() || rows.empty()) return {part.x, part.y, 0, 0};
    // Taps only move forwards, so the first and the last bound them.
    return {part.x + cols.front().first, part.y + rows.front().first,
            cols.back().second - cols.front().first + 1, rows.back().second - rows.front().first + 1};
}

void scaleLinear(const SDL_Surface* src, const SDL_Rect& part, int width, int height,
                 const SDL_Rect& window, void* out, int pitch) {
    if (window.w <= 0 || window.h <= 0) return;
    const auto cols = taps(part.w, width, window.x, window.w);
    const auto rows = taps(part.h, height, window.y, window.h);
    scaleRows(rowsOf(src), part.x, part.y, cols, rows.data(), window.h, out, pitch);
}

bool scaleRowsLinear(const SourceRow& row, const SDL_Rect& part, int width, int height, void* out,
                     int pitch) {
    if (width <= 0 || height <= 0 || part.w <= 0 || part.h <= 0) return true;
    const auto cols = taps(part.w, width, 0, width);
    const auto rows = taps(part.h, height, 0, height);
    return scaleRows(row, part.x, part.y, cols, rows.data(), height, out, pitch);
}

void copyLikeSoftwareRenderer(SDL_Surface* src, const SDL_Rect& part, SDL_Surface* target,
                              const SDL_Rect& dst) {
    const SDL_Rect whole{0, 0, target->w, target->h};
    SDL_Rect shown;
    if (part.w <= 0 || part.h <= 0 || !SDL_IntersectRect(&dst, &whole, &shown)) return;
    if (part.w == dst.w && part.h == dst.h) {
        SDL_Rect from{part.x + shown.x - dst.x, part.y + shown.y - dst.y, shown.w, shown.h};
        SDL_BlitSurface(src, &from, target, &shown);
        return;
    }
    Style style;
    style.format = src->format->format;
    SDL_GetSurfaceColorMod(src, &style.r, &style.g, &style.b);
    SDL_GetSurfaceAlphaMod(src, &style.a);
    SDL_GetSurfaceBlendMode(src, &style.blend);
    copyStrips(rowsOf(src), style, part, target, dst, shown);
}

bool copyRowsLikeSoftwareRenderer(const SourceRow& row, std::uint32_t format, SDL_BlendMode blend,
                                  const SDL_Rect& part, SDL_Surface* target, const SDL_Rect& dst) {
    const SDL_Rect whole{0, 0, target->w, target->h};
    SDL_Rect shown;
    if (part.w <= 0 || part.h <= 0 || !SDL_IntersectRect(&dst, &whole, &shown)) return true;
    Style style;
    style.format = format;
    style.blend = blend;
    return copyStrips(row, style, part, target, dst, shown);
}

}  // namespace engine
