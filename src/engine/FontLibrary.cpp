/*
 * Turns a font family name into a font file and opens that file at a pixel size, keeping the
 * results of both steps. fileFor() maps a family to a path through a text table under the resource
 * root, and font() takes such a path and returns an open handle. The table is read on the first
 * lookup and again when the root changes. SDL_ttf is reached through a table of calls that ready()
 * obtains on demand; until that succeeds, font() and renderWhite() give null and the measuring
 * methods give 0.
 */
#include "engine/FontLibrary.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "engine/FileText.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/TtfCalls.h"

namespace engine {

namespace {

constexpr const char* kFolder = "fonts";
constexpr const char* kTable = "fonts.txt";

// A slash anywhere is enough; otherwise the ending decides, in any case, and something must
// precede it: "A.TTF" passes, ".ttf" alone does not.
bool looksLikeFontFile(const std::string& name) {
    auto endsWith = [&](const char* ext) {
        const std::string e(ext);
        return name.size() > e.size() &&
               SDL_strcasecmp(name.c_str() + name.size() - e.size(), e.c_str()) == 0;
    };
    return name.find('/') != std::string::npos || endsWith(".ttf") || endsWith(".otf") ||
           endsWith(".ttc");
}

std::string trimmed(const std::string& s) {
    std::size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(begin, end - begin);
}

std::string lowered(std::string s) {
    // The cast matters: tolower is undefined for negative values, which bytes of UTF-8 names can
    // be where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

}  // namespace

FontLibrary& FontLibrary::instance() {
    static FontLibrary library;
    return library;
}

FontLibrary::~FontLibrary() {
    // Whoever shut SDL_ttf down first has freed the fonts with it.
    if (!ttf_ || !ttf_->wasInit()) return;
    for (auto& [key, font] : fonts_)
        if (font) ttf_->closeFont(font);
}

bool FontLibrary::ready() {
    // A definite failure leaves the flag set, so it is logged once and later calls just return
    // false.
    if (!triedInit_) {
        triedInit_ = true;
        std::string error;
        const Ttf* ttf = loadTtf(error);
        if (!ttf && error.empty()) {
            triedInit_ = false;  // on its way: asked again at the next label
        } else if (!ttf) {
            logLine("no text: SDL2_ttf can't be loaded (%s)", error.c_str());
        } else if (ttf->wasInit() > 0 || ttf->init() == 0) {
            ttf_ = ttf;
        } else {
            logLine("no text: TTF_Init failed: %s", TTF_GetError());
        }
    }
    return ttf_ != nullptr;
}

// Drops the result and the error: ready() calls loadTtf again and does the logging.
void FontLibrary::loadLibrary() {
    std::string error;
    loadTtf(error);
}

int FontLibrary::textWidth(TTF_Font* font, const std::string& text) const {
    int w = 0, h = 0;
    if (!ttf_ || !font || ttf_->sizeUtf8(font, text.c_str(), &w, &h) != 0) return 0;
    return w;
}

int FontLibrary::lineSkip(TTF_Font* font) const { return ttf_ && font ? ttf_->fontLineSkip(font) : 0; }

SDL_Surface* FontLibrary::renderWhite(TTF_Font* font, const std::string& text) const {
    if (!ttf_ || !font) return nullptr;
    return ttf_->renderUtf8Blended(font, text.c_str(), {255, 255, 255, 255});
}

void FontLibrary::loadTable(const std::string& root) {
    tableRoot_ = root;
    // Set before the file is read, so a missing table is reported once per root and not at each
    // lookup.
    tableRead_ = true;
    table_.clear();
    // These answers came from the previous table and may hold paths under the old root.
    files_.clear();
    const std::string folder = join(root, kFolder);
    const std::string path = join(folder, kTable);
    std::string text;
    if (!readFileText(path, text)) {
        logLine("no font table %s; labels show no text", path.c_str());
        return;
    }
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // A last line without a newline ends at the text's size; start then passes it and the loop
        // stops.
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trimmed(line);
        if (line.empty()) continue;
        const auto equals = line.find('=');
        const std::string family = equals == std::string::npos ? "" : trimmed(line.substr(0, equals));
        const std::string file = equals == std::string::npos ? "" : trimmed(line.substr(equals + 1));
        if (family.empty() || file.empty()) {
            logLine("%s:%d: expected 'family = file'", path.c_str(), number);
            continue;
        }
        // With root "res", "Title = a.ttf" is stored as "title" and "res/fonts/a.ttf". emplace
        // keeps the first of two lines for one family.
        table_.emplace(lowered(family), join(folder, file));
    }
}

const std::string& FontLibrary::fileFor(const std::string& family) {
    const std::string& root = Resources::instance().rootDirectory();
    if (!tableRead_ || root != tableRoot_) loadTable(root);
    if (auto it = files_.find(family); it != files_.end()) return it->second;

    std::string file;
    if (looksLikeFontFile(family)) {
        // Used as given, without the fonts folder in front.
        file = family;
    } else if (auto it = table_.find(lowered(family)); it != table_.end()) {
        file = it->second;
    } else if (auto any = table_.find("*"); any != table_.end()) {
        file = any->second;
        logLine("the font table names no \"%s\"; drawing it in %s", family.c_str(), file.c_str());
    } else if (!table_.empty()) {
        logLine("no font for \"%s\"", family.c_str());
    }
    // Failures are kept too, as an empty path, which font() answers with null. The key is the
    // family as spelled, so "Arial" and "arial" are looked up, and logged, separately. The
    // reference points into files_, which the next loadTable() clears.
    return files_.emplace(family, std::move(file)).first->second;
}

TTF_Font* FontLibrary::font(const std::string& file, int pixelSize) {
    if (file.empty() || !ready()) return nullptr;
    // Clamped before the key is made, so 0 and -3 share the entry for size 1.
    if (pixelSize < 1) pixelSize = 1;
    const auto key = std::make_pair(file, pixelSize);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (badFiles_.count(file)) return nullptr;
    TTF_Font* font = ttf_->openFont(file.c_str(), pixelSize);
    if (!font) {
        logLine("cannot open font %s: %s", file.c_str(), TTF_GetError());
        // Recorded by file alone: after one failure no further size of it is tried, while sizes
        // already open are still found above.
        badFiles_.insert(file);
        return nullptr;
    }
    // The library keeps ownership and closes the handle in its destructor, so callers must not
    // close it.
    fonts_.emplace(key, font);
    return font;
}

}  // namespace engine
