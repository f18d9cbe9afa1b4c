/*
 * Hands out SDL2_ttf's linked functions as one table, built once; the error string stays
 * untouched.
 */
#include "engine/TtfCalls.h"

namespace engine {

const FontLibrary::Ttf* FontLibrary::loadTtf(std::string&) {
    static const Ttf linked{&TTF_Init, &TTF_WasInit, &TTF_OpenFont, &TTF_CloseFont,
                            &TTF_SizeUTF8, &TTF_FontLineSkip, &TTF_RenderUTF8_Blended};
    return &linked;
}

}  // namespace engine
