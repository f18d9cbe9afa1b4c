#pragma once
// Fonts for labels. A family name ("Arial") is resolved through the table
// fonts/fonts.txt under the resource root to a font file that ships in the
// same folder, so every machine draws the same letters whatever fonts it has
// installed. SDL_ttf fonts are opened once per file and pixel size. Every
// failure is said once on stderr; callers get "" or null and draw nothing.
//
// The table holds one `family = file` a line ('#' starts a comment); names
// match without regard to case, and the family `*` stands for every family
// the table doesn't name.
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

typedef struct _TTF_Font TTF_Font;
struct SDL_Surface;

namespace engine {

class FontLibrary {
public:
    static FontLibrary& instance();

    // The font file for a family name, or the name itself when it is the path
    // of a font file. "" when there is none.
    const std::string& fileFor(const std::string& family);
    // The font at `pixelSize` pixels (at least 1); null when it can't be opened.
    TTF_Font* font(const std::string& file, int pixelSize);

    // What labels ask of an open font (one that font() gave). On the desktop
    // SDL2_ttf, and the text shaping and compression libraries it brings, is
    // loaded with the first font rather than with the process: the first
    // screen shows no text, and loading them held up every start-up.
    // The width of `text` in pixels; 0 when it can't be measured.
    int textWidth(TTF_Font* font, const std::string& text) const;
    // Loads SDL2_ttf now, without starting it: for a process that forks
    // children that draw text, so that each child doesn't load it again.
    static void loadLibrary();
    int lineSkip(TTF_Font* font) const;
    // `text` drawn white on transparent; null (the reason in SDL_GetError)
    // when it can't be.
    SDL_Surface* renderWhite(TTF_Font* font, const std::string& text) const;

private:
    FontLibrary() = default;
    ~FontLibrary();
    bool ready();
    void loadTable(const std::string& root);

    // SDL2_ttf's functions (TtfCalls.h): loaded on the desktop, the page's
    // text module in the page, linked under node.
    struct Ttf;
    static const Ttf* loadTtf(std::string& error);
    const Ttf* ttf_ = nullptr;  // set once SDL2_ttf is loaded and initialised
    bool triedInit_ = false;
    // The table as read from tableRoot_; read again when the resource root
    // changes. Keys are lower case.
    std::string tableRoot_;
    bool tableRead_ = false;
    std::unordered_map<std::string, std::string> table_;
    std::unordered_map<std::string, std::string> files_;
    std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
    std::unordered_set<std::string> badFiles_;
};

}  // namespace engine
