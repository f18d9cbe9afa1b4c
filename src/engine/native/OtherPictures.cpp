/*
 * Decodes a picture file through SDL_image, giving null when it can't.
 */
#include "engine/OtherPictures.h"

#include <SDL_image.h>

namespace engine {

SDL_Surface* decodeOtherKind(const std::string& path) { return IMG_Load(path.c_str()); }

}  // namespace engine
