/*
 * Opens a resizable SDL window with a renderer, trying an accelerated one before software, and
 * owns both until it is destroyed. Sizes come in two units, window coordinates and drawable
 * pixels, and pictures are saved in the second.
 */
#include "platform/SdlWindow.h"

#include <SDL.h>

#include "engine/Log.h"

std::unique_ptr<SdlWindow> SdlWindow::open(const std::string& title, int width, int height) {
    SDL_Window* window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                          width, height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window) {
        engine::logLine("can't open a %dx%d window: %s", width, height, SDL_GetError());
        return nullptr;
    }
    SDL_Renderer* renderer =
        SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) {
        // No GPU to speak of (a remote desktop, a virtual frame buffer): the
        // software renderer draws the game well within a frame.
        renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer) {
        engine::logLine("can't draw into the window: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        return nullptr;
    }
    // From here the object owns both handles and its destructor frees them; the failure paths
    // above must clean up by hand.
    std::unique_ptr<SdlWindow> result(new SdlWindow(window, renderer));
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        // Asking for vsync doesn't guarantee it, and the software fallback doesn't ask, so the
        // renderer's own flags decide.
        result->vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        result->rendererName_ = info.name ? info.name : "unknown";
    } else {
        result->rendererName_ = "unknown";
    }
    return result;
}

SdlWindow::SdlWindow(SDL_Window* window, SDL_Renderer* renderer)
    : window_(window), renderer_(renderer) {}

SdlWindow::~SdlWindow() {
    // The renderer draws into the window, so it goes first.
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

void SdlWindow::windowSize(int& width, int& height) const {
    SDL_GetWindowSize(window_, &width, &height);
}

void SdlWindow::drawableSize(int& width, int& height) const {
    // On a high-DPI display an 800x600 window may have 1600x1200 pixels here; the fallback below
    // counts one pixel to each window unit.
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) == 0 && width > 0 && height > 0) return;
    static bool told = false;
    if (!told) {
        engine::logLine("can't read the drawable size (%s); using the window size", SDL_GetError());
        told = true;
    }
    windowSize(width, height);
}

bool SdlWindow::saveBackBuffer(const std::string& path) const {
    int w = 0, h = 0;
    drawableSize(w, h);
    // The surface has the format that the read below asks for, so pixels land in it without
    // another conversion.
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    // Must run before the frame is presented, as the back buffer's contents aren't dependable
    // afterwards. Each step runs only if the one before worked, so a null surface is never read
    // and SDL_GetError() still names the first failure.
    bool ok = shot && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                           shot->pitch) == 0;
    ok = ok && SDL_SaveBMP(shot, path.c_str()) == 0;
    if (!ok) engine::logLine("can't write the window picture %s: %s", path.c_str(), SDL_GetError());
    SDL_FreeSurface(shot);
    return ok;
}
