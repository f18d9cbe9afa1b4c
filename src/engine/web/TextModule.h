#pragma once
// The page's text library: SDL2_ttf in a WebAssembly of its own
// (src/platform/web/text/TextLibrary.cpp), which the page loads after the
// first frame and hands over as Module.textLibrary. These calls have
// SDL2_ttf's own forms, for FontLibrary's table; they fail cleanly (the
// reason in SDL_GetError) while the library isn't there.
#include <SDL.h>

typedef struct _TTF_Font TTF_Font;

namespace engine::web {

class TextModule {
public:
    // Whether the page has handed the library over yet.
    static bool arrived();

    static int init();
    static int wasInit();
    static TTF_Font* openFont(const char* file, int pixelSize);
    static void closeFont(TTF_Font* font);
    static int sizeUtf8(TTF_Font* font, const char* text, int* w, int* h);
    static int fontLineSkip(const TTF_Font* font);
    // Drawn in the library's memory, copied into a surface of the game's.
    static SDL_Surface* renderUtf8Blended(TTF_Font* font, const char* text, SDL_Color colour);
};

}  // namespace engine::web
