#include "engine/SurfaceKey.h"

#include <SDL.h>

namespace engine {

std::uintptr_t newSurfaceKey() {
    // Only the game thread draws, but a counter that can't tear costs nothing.
    static SDL_atomic_t next{0};
    return std::uintptr_t(unsigned(SDL_AtomicAdd(&next, 1)) + 1u);
}

std::uintptr_t tagSurface(SDL_Surface* surface) {
    if (!surface) return 0;
    const std::uintptr_t key = newSurfaceKey();
    surface->userdata = reinterpret_cast<void*>(key);
    return key;
}

std::uintptr_t surfaceKey(const SDL_Surface* surface) {
    if (!surface) return 0;
    if (surface->userdata) return reinterpret_cast<std::uintptr_t>(surface->userdata);
    return reinterpret_cast<std::uintptr_t>(surface);
}

}  // namespace engine
