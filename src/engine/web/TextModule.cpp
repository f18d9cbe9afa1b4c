#include "engine/web/TextModule.h"

#include <emscripten.h>

#include <cstring>
#include <string>

#include "engine/FileText.h"

namespace {

// The library's memory is its own: strings and font files are copied into
// it, and drawn lines out of it. A font file is copied once, for all its
// sizes, and stays (SDL2_ttf reads it for as long as a font is open).
EM_JS(int, textArrived, (), { return Module.textLibrary ? 1 : 0; });
EM_JS(int, textInit, (), { return Module.textLibrary._ht_init(); });
EM_JS(int, textWasInit, (), { return Module.textLibrary._ht_was_init(); });
EM_JS(void, textErrorInto, (char* buffer, int size), {
    var text = Module.textLibrary;
    stringToUTF8(text.UTF8ToString(text._ht_error()), buffer, size);
});
EM_JS(int, textOpen, (const char* file, const char* data, int size, int pixelSize), {
    var text = Module.textLibrary;
    var name = UTF8ToString(file);
    text.fontFiles = text.fontFiles || {};
    if (!text.fontFiles[name]) {
        var at = text._malloc(size);
        if (!at) return 0;
        text.HEAPU8.set(HEAPU8.subarray(data, data + size), at);
        text.fontFiles[name] = {at: at, size: size};
    }
    var kept = text.fontFiles[name];
    return text._ht_open(kept.at, kept.size, pixelSize);
});
EM_JS(void, textClose, (TTF_Font* font), { Module.textLibrary._ht_close(font); });
// `string` (`length` bytes and its end) is copied in beside a few words for
// what the call gives back, and freed with them.
EM_JS(int, textSize, (TTF_Font* font, const char* string, int length, int* size), {
    var text = Module.textLibrary;
    length += 1;
    var at = text._malloc(length + 8);
    if (!at) return -1;
    text.HEAPU8.set(HEAPU8.subarray(string, string + length), at + 8);
    var status = text._ht_size(font, at + 8, at);
    HEAP32[size >> 2] = text.HEAP32[at >> 2];
    HEAP32[(size >> 2) + 1] = text.HEAP32[(at >> 2) + 1];
    text._free(at);
    return status;
});
EM_JS(int, textLineSkip, (const TTF_Font* font), { return Module.textLibrary._ht_line_skip(font); });
// Draws `string`: its width, height, pitch and format into shape[0..3], and
// the library's surface as the result (0 when it can't be drawn), to copy
// with textCopy.
EM_JS(int, textRender, (TTF_Font* font, const char* string, int length, unsigned argb, int* shape), {
    var text = Module.textLibrary;
    length += 1;
    var at = text._malloc(length + 20);
    if (!at) return 0;
    text.HEAPU8.set(HEAPU8.subarray(string, string + length), at + 20);
    var surface = text._ht_render(font, at + 20, argb, at);
    for (var i = 0; i < 5; ++i) HEAP32[(shape >> 2) + i] = text.HEAP32[(at >> 2) + i];
    text._free(at);
    return surface;
});
// The surface's rows into `to` (pitch `toPitch`), and the surface freed.
EM_JS(void, textCopy, (int surface, const int* shape, char* to, int toPitch), {
    var text = Module.textLibrary;
    var h = HEAP32[(shape >> 2) + 1], pitch = HEAP32[(shape >> 2) + 2], pixels = HEAP32[(shape >> 2) + 4];
    var row = Math.min(pitch, toPitch);
    for (var y = 0; y < h; ++y)
        HEAPU8.set(text.HEAPU8.subarray(pixels + y * pitch, pixels + y * pitch + row), to + y * toPitch);
    text._ht_free(surface);
});

// The library's reason for its last failure, as the game's own.
void textError() {
    char message[256] = {};
    textErrorInto(message, sizeof message);
    SDL_SetError("%s", message);
}

bool missing() {
    if (textArrived()) return false;
    SDL_SetError("the text library has not arrived yet");
    return true;
}

}  // namespace

namespace engine::web {

bool TextModule::arrived() { return textArrived() != 0; }

int TextModule::init() {
    if (missing()) return -1;
    if (textInit() == 0) return 0;
    textError();
    return -1;
}

int TextModule::wasInit() { return textArrived() ? textWasInit() : 0; }

TTF_Font* TextModule::openFont(const char* file, int pixelSize) {
    if (missing()) return nullptr;
    std::string bytes;
    if (!readFileText(file, bytes)) {
        SDL_SetError("Couldn't open %s", file);
        return nullptr;
    }
    const int font = textOpen(file, bytes.data(), int(bytes.size()), pixelSize);
    if (!font) textError();
    return reinterpret_cast<TTF_Font*>(static_cast<intptr_t>(font));
}

void TextModule::closeFont(TTF_Font* font) {
    if (font && textArrived()) textClose(font);
}

int TextModule::sizeUtf8(TTF_Font* font, const char* text, int* w, int* h) {
    if (missing()) return -1;
    int size[2] = {0, 0};
    const int status = textSize(font, text, int(std::strlen(text)), size);
    if (status != 0) {
        textError();
        return status;
    }
    if (w) *w = size[0];
    if (h) *h = size[1];
    return 0;
}

int TextModule::fontLineSkip(const TTF_Font* font) { return textArrived() ? textLineSkip(font) : 0; }

SDL_Surface* TextModule::renderUtf8Blended(TTF_Font* font, const char* text, SDL_Color colour) {
    if (missing()) return nullptr;
    const unsigned argb = unsigned(colour.a) << 24 | unsigned(colour.r) << 16 | unsigned(colour.g) << 8 | colour.b;
    int shape[5] = {};
    const int drawn = textRender(font, text, int(std::strlen(text)), argb, shape);
    if (!drawn) {
        textError();
        return nullptr;
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, shape[0], shape[1], 32, Uint32(shape[3]));
    if (!surface) {
        textCopy(drawn, shape, nullptr, 0);  // frees it; copies no rows
        return nullptr;
    }
    SDL_LockSurface(surface);
    textCopy(drawn, shape, static_cast<char*>(surface->pixels), surface->pitch);
    SDL_UnlockSurface(surface);
    return surface;
}

}  // namespace engine::web
