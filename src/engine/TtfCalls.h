#pragma once
// The calls of SDL2_ttf that the font library makes, as a table that each
// build fills its own way (FontLibrary::loadTtf): loaded when the first font
// is asked for natively (native/TtfCalls.cpp), the page's text module that
// arrives after the first frame (web/browser/TtfCalls.cpp), linked into the
// headless game under node (web/node/TtfCalls.cpp).
#include <SDL_ttf.h>

#include "engine/FontLibrary.h"

namespace engine {

struct FontLibrary::Ttf {
    decltype(&TTF_Init) init = nullptr;
    decltype(&TTF_WasInit) wasInit = nullptr;
    decltype(&TTF_OpenFont) openFont = nullptr;
    decltype(&TTF_CloseFont) closeFont = nullptr;
    decltype(&TTF_SizeUTF8) sizeUtf8 = nullptr;
    decltype(&TTF_FontLineSkip) fontLineSkip = nullptr;
    decltype(&TTF_RenderUTF8_Blended) renderUtf8Blended = nullptr;
};

}  // namespace engine
