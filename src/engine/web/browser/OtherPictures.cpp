/*
 * Refuses each path it is given: null, with the reason in SDL_GetError.
 */
#include "engine/OtherPictures.h"

namespace engine {

SDL_Surface* decodeOtherKind(const std::string& path) {
    SDL_SetError("the page draws 8-bit RGB and RGBA PNGs only, not %s", path.c_str());
    return nullptr;
}

}  // namespace engine
