#include "engine/FontLibrary.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cstdio>

namespace engine {

namespace {

bool looksLikeFontFile(const std::string& name) {
    auto endsWith = [&](const char* ext) {
        const std::string e(ext);
        return name.size() > e.size() &&
               SDL_strcasecmp(name.c_str() + name.size() - e.size(), e.c_str()) == 0;
    };
    return name.find('/') != std::string::npos || endsWith(".ttf") || endsWith(".otf") ||
           endsWith(".ttc");
}

std::string matchFamily(const std::string& family) {
    if (!FcInit()) return "";
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
    if (!pattern) return "";
    // SDL_ttf needs outlines; a bitmap-only match would fail to open.
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file;
    if (match) {
        FcChar8* path = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch && path)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return file;
}

}  // namespace

FontLibrary& FontLibrary::instance() {
    static FontLibrary library;
    return library;
}

FontLibrary::~FontLibrary() {
    // Fontconfig keeps its configuration until told to let go; every pattern
    // made here is destroyed by now.
    if (usedFontconfig_) FcFini();
    // Whoever shut SDL_ttf down first has freed the fonts with it.
    if (!TTF_WasInit()) return;
    for (auto& [key, font] : fonts_)
        if (font) TTF_CloseFont(font);
}

bool FontLibrary::ready() {
    if (!triedInit_) {
        triedInit_ = true;
        initOk_ = TTF_WasInit() > 0 || TTF_Init() == 0;
        if (!initOk_) std::fprintf(stderr, "huemunch: no text: TTF_Init failed: %s\n", TTF_GetError());
    }
    return initOk_;
}

const std::string& FontLibrary::fileFor(const std::string& family) {
    if (auto it = files_.find(family); it != files_.end()) return it->second;
    std::string file;
    if (looksLikeFontFile(family)) {
        file = family;
    } else {
        usedFontconfig_ = true;
        file = matchFamily(family);
    }
    if (file.empty())
        std::fprintf(stderr, "huemunch: no font for \"%s\"\n", family.c_str());
    return files_.emplace(family, std::move(file)).first->second;
}

TTF_Font* FontLibrary::font(const std::string& file, int pixelSize) {
    if (file.empty() || !ready()) return nullptr;
    if (pixelSize < 1) pixelSize = 1;
    const auto key = std::make_pair(file, pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (badFiles_.count(file)) return nullptr;
    TTF_Font* font = TTF_OpenFont(file.c_str(), pixelSize);
    if (!font) {
        std::fprintf(stderr, "huemunch: cannot open font %s: %s\n", file.c_str(), TTF_GetError());
        badFiles_.insert(file);
        return nullptr;
    }
    fonts_.emplace(key, font);
    return font;
}

}  // namespace engine
