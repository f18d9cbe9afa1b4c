#include "platform/native/SdlWindow.h"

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
    return std::unique_ptr<SdlWindow>(new SdlWindow(window));
}

namespace {

// The software renderer draws into the window's surface. Left to itself SDL
// shows that surface through a hidden GL renderer, a texture upload per
// frame, and making that GL renderer costs more start-up than the software
// renderer saves; X's own shared-memory images show it directly. A setting
// made in the environment still wins.
SDL_Renderer* createSoftwareRenderer(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

bool softwareAsked() {
    const char* driver = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
    return driver && SDL_strcasecmp(driver, "software") == 0;
}

}  // namespace

bool SdlWindow::createRenderer() {
    SDL_Renderer* renderer =
        softwareAsked() ? createSoftwareRenderer(window_)
                        : SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) {
        // No GPU to speak of (a remote desktop, a virtual frame buffer): the
        // software renderer draws the game well within a frame.
        renderer = createSoftwareRenderer(window_);
    }
    if (!renderer) {
        engine::logLine("can't draw into the window: %s", SDL_GetError());
        return false;
    }
    renderer_ = renderer;
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) == 0) {
        vsync_ = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
        rendererName_ = info.name ? info.name : "unknown";
    } else {
        rendererName_ = "unknown";
    }
    return true;
}

SdlWindow::SdlWindow(SDL_Window* window) : window_(window) {}

SdlWindow::~SdlWindow() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
}

void SdlWindow::windowSize(int& width, int& height) const {
    SDL_GetWindowSize(window_, &width, &height);
}

void SdlWindow::drawableSize(int& width, int& height) const {
    if (!renderer_) {
        SDL_GetWindowSizeInPixels(window_, &width, &height);
        if (width > 0 && height > 0) return;
    } else if (SDL_GetRendererOutputSize(renderer_, &width, &height) == 0 && width > 0 && height > 0) {
        return;
    }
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
    SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    bool ok = shot && SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, shot->pixels,
                                           shot->pitch) == 0;
    ok = ok && SDL_SaveBMP(shot, path.c_str()) == 0;
    if (!ok) engine::logLine("can't write the window picture %s: %s", path.c_str(), SDL_GetError());
    SDL_FreeSurface(shot);
    return ok;
}
