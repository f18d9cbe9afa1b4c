#pragma once
// Fonts for labels: a family name ("Arial") resolved to a font file through
// fontconfig, and SDL_ttf fonts opened once per file and pixel size. Every
// failure is said once on stderr; callers get "" or null and draw nothing.
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace engine {

class FontLibrary {
public:
    static FontLibrary& instance();

    // The font file for a family name, or the name itself when it is the path
    // of a font file. "" when there is none.
    const std::string& fileFor(const std::string& family);
    // The font at `pixelSize` pixels (at least 1); null when it can't be opened.
    TTF_Font* font(const std::string& file, int pixelSize);

private:
    FontLibrary() = default;
    ~FontLibrary();
    bool ready();

    bool triedInit_ = false;
    bool initOk_ = false;
    bool usedFontconfig_ = false;
    std::unordered_map<std::string, std::string> files_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::unordered_set<std::string> badFiles_;
};

}  // namespace engine
