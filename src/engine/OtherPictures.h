#pragma once
// A picture the game's own PNG reader doesn't take (PngInfo.h says which it
// takes) goes to SDL_image, natively (native/OtherPictures.cpp) and in the
// headless game under node (web/node/OtherPictures.cpp). The page draws only
// pictures of the build, all of the kind the game reads (tools/web-pack.py
// refuses any other), so it leaves SDL_image out (web/browser/), and with it
// libpng's writer and zlib's compressor, which SDL_image brings along.
#include <SDL.h>

#include <string>

namespace engine {

// Null, the reason in SDL_GetError, when the picture can't be read.
SDL_Surface* decodeOtherKind(const std::string& path);

}  // namespace engine
