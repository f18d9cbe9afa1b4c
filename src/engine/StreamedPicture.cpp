#include "engine/StreamedPicture.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/Placement.h"
#include "engine/PngInfo.h"
#include "engine/SoftwareCopy.h"
#include "engine/Threads.h"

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

// The rows of `png`, decoded on a thread of their own a little ahead of the
// scaling that asks for them, which then runs beside the decoding rather
// than after each row of it: about half the time of a big picture each.
// The same bytes as LatestRows, asked for the same way: rows in increasing
// order, each at most once more after the next one.
class RowsAhead {
public:
    RowsAhead(PngRows& png, int width) : png_(png), width_(std::size_t(width) * 4), ring_(kRing * width_) {
        decoder_ = std::thread([this] { decode(); });
    }
    ~RowsAhead() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        decoder_.join();
    }
    RowsAhead(const RowsAhead&) = delete;
    RowsAhead& operator=(const RowsAhead&) = delete;

    const void* operator()(int y) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Rows before the one below y may be overwritten from now on.
        if (y < oldestKept_) return nullptr;
        oldestKept_ = std::max(oldestKept_, y - 1);
        changed_.notify_all();
        changed_.wait(lock, [&] { return decoded_ > y || ended_; });
        return decoded_ > y ? slot(y) : nullptr;
    }

private:
    // Rows decoded ahead: enough that the scaling never waits on a row's
    // neighbour, few enough to stay in the cache.
    static constexpr int kRing = 32;
    std::uint8_t* slot(int y) { return ring_.data() + std::size_t(y % kRing) * width_; }

    void decode() {
        for (int y = 0;; ++y) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return stop_ || y - oldestKept_ < kRing; });
                if (stop_) break;
            }
            // Only this thread writes the slot of row y, and nobody reads it
            // until decoded_ passes y.
            if (!png_.next(slot(y))) break;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                decoded_ = y + 1;
            }
            changed_.notify_all();
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ended_ = true;
        }
        changed_.notify_all();
    }

    PngRows& png_;
    const std::size_t width_;
    std::vector<std::uint8_t> ring_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int decoded_ = 0;     // rows [0, decoded_) are in the ring
    int oldestKept_ = 0;  // the oldest row the scaling may still ask for
    bool ended_ = false;  // the decoder has stopped: the rows are used up or the file broke off
    bool stop_ = false;
    std::thread decoder_;
};

// Runs `use` with a row source for `png`: decoded ahead on a thread where
// there can be one, else as it is asked for.
template <typename Use>
bool withRows(PngRows& png, int width, Use&& use) {
    if (threadsAvailable()) {
        try {
            RowsAhead ahead(png, width);
            return use(std::ref(ahead));
        } catch (const std::system_error&) {
            // No thread to be had: decoded as the scaling asks, below.
        }
    }
    LatestRows latest(png, width);
    return use(std::ref(latest));
}

}  // namespace

bool drawWhileDecoding(const std::string& path, const SDL_Rect& need, const Placement& at,
                       SDL_Surface* target) {
    PngRows png(path, need.x, need.w);
    if (!png.ok() || need.y + need.h > png.height()) return false;
    const SDL_Rect part{at.src.x - need.x, at.src.y, at.src.w, at.src.h};
    const SDL_BlendMode blend =
        png.format() == SDL_PIXELFORMAT_RGB888 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND;
    return withRows(png, need.w, [&](auto rows) {
        return copyRowsLikeSoftwareRenderer(rows, png.format(), blend, part, target, at.dst);
    });
}

SDL_Surface* scaleWhileDecoding(const std::string& path, const Placement& at) {
    if (at.dst.w <= 0 || at.dst.h <= 0 || at.tooLong()) return nullptr;
    const SDL_Rect need = scaledFootprint(at.src, at.dst.w, at.dst.h, {0, 0, at.dst.w, at.dst.h});
    PngRows png(path, need.x, need.w);
    if (!png.ok() || need.y + need.h > png.height()) return nullptr;
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, at.dst.w, at.dst.h, 32, png.format());
    if (!out) return nullptr;
    const SDL_Rect part{at.src.x - need.x, at.src.y, at.src.w, at.src.h};
    if (!withRows(png, need.w,
                  [&](auto rows) { return scaleRowsLinear(rows, part, at.dst.w, at.dst.h, out->pixels, out->pitch); })) {
        SDL_FreeSurface(out);
        return nullptr;
    }
    return out;
}

}  // namespace engine
