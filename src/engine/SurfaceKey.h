#pragma once
// Keys under which the renderer caches a texture for a surface. A surface's
// address can come back for a different surface once the old one is freed, so
// whoever makes a surface that will be drawn takes a fresh key for it and keeps
// it in the surface's userdata.
#include <cstdint>

struct SDL_Surface;

namespace engine {

// A key never handed out before (never 0).
std::uintptr_t newSurfaceKey();
// Gives the surface a fresh key; returns it.
std::uintptr_t tagSurface(SDL_Surface* surface);
// The surface's key, or its address when it has none.
std::uintptr_t surfaceKey(const SDL_Surface* surface);

}  // namespace engine
