// The game's text library on a page: SDL2_ttf and FreeType in a WebAssembly
// of their own (huemunch-text.wasm), which the page loads after the first
// frame, as the main menu draws no letters. The game reaches it through
// src/engine/web/TextModule.cpp, the page's glue passing fonts, strings and
// the drawn pixels between the two memories. The same libraries draw the
// same glyphs as when they are linked into the game (the headless game under
// node, the desktop).
#include <SDL.h>
#include <SDL_ttf.h>
#include <emscripten.h>

extern "C" {

EMSCRIPTEN_KEEPALIVE int ht_init() { return TTF_WasInit() > 0 ? 0 : TTF_Init(); }
EMSCRIPTEN_KEEPALIVE int ht_was_init() { return TTF_WasInit(); }

// A font from a font file's bytes, which the caller keeps for as long as
// the font is open; null (the reason in ht_error) when it can't be opened.
EMSCRIPTEN_KEEPALIVE TTF_Font* ht_open(const void* data, int size, int pixelSize) {
    SDL_RWops* file = SDL_RWFromConstMem(data, size);
    return file ? TTF_OpenFontRW(file, 1, pixelSize) : nullptr;
}

EMSCRIPTEN_KEEPALIVE void ht_close(TTF_Font* font) { TTF_CloseFont(font); }

// `text`'s width and height into size[0] and size[1]; 0 when measured.
EMSCRIPTEN_KEEPALIVE int ht_size(TTF_Font* font, const char* text, int* size) {
    return TTF_SizeUTF8(font, text, &size[0], &size[1]);
}

EMSCRIPTEN_KEEPALIVE int ht_line_skip(TTF_Font* font) { return TTF_FontLineSkip(font); }

// `text` drawn in the colour 0xAARRGGBB; its width, height, pitch, pixel
// format and pixels into shape[0..4]. Null when it can't be drawn.
EMSCRIPTEN_KEEPALIVE SDL_Surface* ht_render(TTF_Font* font, const char* text, Uint32 argb, int* shape) {
    const SDL_Color colour{Uint8(argb >> 16), Uint8(argb >> 8), Uint8(argb), Uint8(argb >> 24)};
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text, colour);
    if (!surface) return nullptr;
    SDL_LockSurface(surface);
    shape[0] = surface->w;
    shape[1] = surface->h;
    shape[2] = surface->pitch;
    shape[3] = int(surface->format->format);
    shape[4] = int(reinterpret_cast<intptr_t>(surface->pixels));
    return surface;
}

EMSCRIPTEN_KEEPALIVE void ht_free(SDL_Surface* surface) {
    SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
}

EMSCRIPTEN_KEEPALIVE const char* ht_error() { return SDL_GetError(); }

}  // extern "C"
