/*
 * Fills a table of SDL2_ttf functions, looked up by name in the shared library at run time.
 */
#include "engine/TtfCalls.h"

#include "engine/native/SharedLibrary.h"

namespace engine {

// Null, with the reason in `error`, when the library can't be had.
const FontLibrary::Ttf* FontLibrary::loadTtf(std::string& error) {
    return SharedLibrary::loadOnce<Ttf>(
        "libSDL2_ttf-2.0.so.0",
        [](SharedLibrary& library, Ttf& t) {
            // The chain stops at the first name not found and gives false, so true means all seven
            // lookups succeeded.
            return library.find("TTF_Init", t.init) && library.find("TTF_WasInit", t.wasInit) &&
                   library.find("TTF_OpenFont", t.openFont) && library.find("TTF_CloseFont", t.closeFont) &&
                   library.find("TTF_SizeUTF8", t.sizeUtf8) && library.find("TTF_FontLineSkip", t.fontLineSkip) &&
                   library.find("TTF_RenderUTF8_Blended", t.renderUtf8Blended);
        },
        error);
}

}  // namespace engine
