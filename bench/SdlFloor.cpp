// The least a window must do to show the game's first screen, in plain SDL:
// open the window and a renderer, load the same PNGs with SDL_image, draw
// each once at the size the game draws it, present. bench/window-startup.py
// runs it beside the game and prints the game's start-up as a ratio of this.
//
//   SdlFloor WIDTH HEIGHT [PNG X Y W H]...
//
// Prints "first frame presented at N ns (monotonic)" on stdout when the
// first present returns, and ends there.
#include <SDL.h>
#include <SDL_image.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 3 || (argc - 3) % 5 != 0) {
        std::fprintf(stderr, "usage: SdlFloor WIDTH HEIGHT [PNG X Y W H]...\n");
        return 2;
    }
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SdlFloor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("SDL floor", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          std::atoi(argv[1]), std::atoi(argv[2]),
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : nullptr;
    if (window && !renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "SdlFloor: %s\n", SDL_GetError());
        return 1;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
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
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    for (const Drawn& p : pictures) SDL_RenderCopy(renderer, p.texture, nullptr, &p.at);
    SDL_RenderPresent(renderer);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::printf("first frame presented at %lld ns (monotonic)\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stdout);
    return 0;
}
