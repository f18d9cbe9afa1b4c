// The least a window must do to show the game's first screen, in plain SDL:
// open the window and a renderer, load the same PNGs with SDL_image, draw
// each once at the size the game draws it, present. bench/window-startup.py
// runs it beside the game and prints the game's start-up as a ratio of this.
//
//   SdlFloor WIDTH HEIGHT [--seconds S] [PNG X Y W H]...
//
// It starts SDL with the settings the game's window uses, so that the two
// differ only in what the game does besides: X's compose table skipped
// (XCOMPOSEFILE=/dev/null), the software renderer drawing straight into the
// window (SDL_HINT_FRAMEBUFFER_ACCELERATION=0) and smooth scaling
// (SDL_HINT_RENDER_SCALE_QUALITY=1). A setting made in the environment wins,
// as it does for the game. The first line on stdout names them.
//
// Prints "first frame presented at N ns (monotonic)" on stdout when the
// first present returns, and ends there; with --seconds it goes on drawing
// the same frame 60 times a second for S seconds (sleeping between frames
// as the game does where presenting doesn't wait for the display), then
// prints the present-to-present intervals as the game's frame statistics do.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 0;
    if (argc >= 5 && std::strcmp(argv[3], "--seconds") == 0) {
        seconds = std::atof(argv[4]);
        for (int i = 5; i <= argc; ++i) argv[i - 2] = argv[i];
        argc -= 2;
    }
    if (argc < 3 || (argc - 3) % 5 != 0) {
        std::fprintf(stderr, "usage: SdlFloor WIDTH HEIGHT [--seconds S] [PNG X Y W H]...\n");
        return 2;
    }
    setenv("XCOMPOSEFILE", "/dev/null", 0);
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    const bool software = driver && SDL_strcasecmp(driver, "software") == 0;
    if (software) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    const auto setting = [](const char* name) {
        const char* value = SDL_GetHint(name);
        return value ? value : "(SDL's default)";
    };
    std::printf("floor settings: XCOMPOSEFILE=%s SDL_HINT_FRAMEBUFFER_ACCELERATION=%s "
                "SDL_HINT_RENDER_SCALE_QUALITY=%s SDL_RENDER_DRIVER=%s SDL_VIDEODRIVER=%s\n",
                std::getenv("XCOMPOSEFILE"), setting(SDL_HINT_FRAMEBUFFER_ACCELERATION),
                setting(SDL_HINT_RENDER_SCALE_QUALITY), driver ? driver : "(SDL's choice)",
                setting(SDL_HINT_VIDEODRIVER));
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SdlFloor: %s\n", SDL_GetError());
        return 1;
    }
#ifdef __EMSCRIPTEN__
    // As the game's page: the canvas at the size given, in device pixels.
    const Uint32 flags = 0;
#else
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
#endif
    SDL_Window* window = SDL_CreateWindow("SDL floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::atoi(argv[1]), std::atoi(argv[2]), flags);
    // As the game's window asks: the software renderer when it is named, else
    // an accelerated one with vsync, falling back to software.
    SDL_Renderer* renderer = !window ? nullptr
                             : software ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE)
                                        : SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (window && !renderer) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        std::fprintf(stderr, "SdlFloor: %s\n", SDL_GetError());
        return 1;
    }
    struct Drawn {
        SDL_Texture* texture;
        SDL_Rect at;
    };
    std::vector<Drawn> pictures;
    for (int i = 3; i + 4 < argc; i += 5) {
        SDL_Surface* surface = IMG_Load(argv[i]);
        if (!surface) {
            std::fprintf(stderr, "SdlFloor: %s\n", IMG_GetError());
            return 1;
        }
        SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer, surface);
        SDL_FreeSurface(surface);
        pictures.push_back({texture, {std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), std::atoi(argv[i + 3]),
                                      std::atoi(argv[i + 4])}});
    }
    const auto drawFrame = [&] {
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderClear(renderer);
        for (const Drawn& p : pictures) SDL_RenderCopy(renderer, p.texture, nullptr, &p.at);
        SDL_RenderPresent(renderer);
    };
    drawFrame();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first frame presented at %lld ns (monotonic)\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
    if (seconds <= 0) return 0;

    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer, &info);
    // As the game's window: it sleeps until the next frame itself when
    // present doesn't wait for the display, and also when a renderer that
    // says it waits returns from present at once (the software renderer
    // on X does).
    bool paced = (info.flags & SDL_RENDERER_PRESENTVSYNC) == 0;
    std::vector<double> intervals;
    const double start = nowMs(), step = 1000.0 / 60.0;
    double last = start;
    for (long frame = 1; nowMs() - start < seconds * 1000.0; ++frame) {
        for (SDL_Event e; SDL_PollEvent(&e);) {
        }
        if (paced) {
            const double wait = start + double(frame) * step - nowMs();
            if (wait > 0) SDL_Delay(static_cast<Uint32>(std::ceil(wait)));
        }
        const double drawn = nowMs();
        drawFrame();
        const double t = nowMs();
        if (!paced) paced = t - drawn < 2.0;
        intervals.push_back(t - last);
        last = t;
    }
    if (intervals.empty()) return 0;
    std::sort(intervals.begin(), intervals.end());
    const auto rank = [&](double p) {
        const auto n = static_cast<std::size_t>(std::ceil(p / 100.0 * double(intervals.size())));
        return intervals[std::clamp<std::size_t>(n, 1, intervals.size()) - 1];
    };
    const auto over = [&](double ms) {
        return static_cast<long>(intervals.end() - std::upper_bound(intervals.begin(), intervals.end(), ms));
    };
    std::printf("floor: %zu frame intervals, median %.2f ms, 99th percentile %.2f ms, max %.2f ms, "
                "%ld over 16.7 ms, %ld over 33 ms\n",
                intervals.size(), rank(50), rank(99), intervals.back(), over(16.7), over(33.0));
    return 0;
}
