#include "engine/Screenshot.h"

#include <SDL.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "engine/Log.h"
#include "engine/PngInfo.h"
#include "engine/Renderer.h"
#include "engine/View.h"

namespace engine {

bool writeScreenshot(Node* scene, const View& view, const std::string& path) {
    const int w = int(std::lround(view.screenSize().width));
    const int h = int(std::lround(view.screenSize().height));
    if (w <= 0 || h <= 0) {
        logLine("cannot take a screenshot of a %dx%d screen", w, h);
        return false;
    }
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!target) {
        logLine("cannot make a %dx%d screenshot surface: %s", w, h, SDL_GetError());
        return false;
    }
    // The screen beside the frame stays dark. The scene is drawn into a
    // surface that shares the frame's pixels with the screenshot, so all of
    // the drawing works in frame pixels and stops at the frame's edges.
    SDL_FillRect(target, nullptr, SDL_MapRGBA(target->format, 0, 0, 0, 255));
    // Beside the frame, the scene's backdrop, as the window draws it.
    if (!(view.frameSize() == view.screenSize())) {
        if (SDL_Renderer* whole = SDL_CreateSoftwareRenderer(target)) {
            {
                Renderer renderer(whole, view);
                renderer.drawBackdrop(scene);
            }
            SDL_RenderFlush(whole);
            SDL_DestroyRenderer(whole);
        }
    }
    const SDL_Rect frame{int(view.frameOrigin().x), int(view.frameOrigin().y),
                         int(view.frameSize().width), int(view.frameSize().height)};
    SDL_Surface* inFrame = SDL_CreateRGBSurfaceWithFormatFrom(
        static_cast<Uint8*>(target->pixels) + frame.y * target->pitch + frame.x * 4, frame.w,
        frame.h, 32, target->pitch, SDL_PIXELFORMAT_ARGB8888);
    // Draws what the renderer can't itself (pictures only SDL_image reads).
    SDL_Renderer* sdl = inFrame ? SDL_CreateSoftwareRenderer(inFrame) : nullptr;
    if (!sdl) {
        logLine("cannot make a software renderer: %s", SDL_GetError());
        if (inFrame) SDL_FreeSurface(inFrame);
        SDL_FreeSurface(target);
        return false;
    }
    {
        Renderer renderer(sdl, view, inFrame);
        renderer.decodeAhead(scene);
        renderer.drawScene(scene);
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(inFrame);
    const bool ok = writePng(target, path);
    if (!ok) logLine("cannot write %s: %s", path.c_str(), SDL_GetError());
    SDL_FreeSurface(target);
    return ok;
}

}  // namespace engine
