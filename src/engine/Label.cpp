#include "engine/Label.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/FontLibrary.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/SurfaceKey.h"

namespace engine {

namespace {

// Layout is measured at this many pixels per unit, whatever the screen, so a
// label has the same size and the same line breaks on every frame.
constexpr int kMeasureScale = 4;

int textWidth(TTF_Font* font, const std::string& text) {
    return text.empty() ? 0 : FontLibrary::instance().textWidth(font, text);
}

std::size_t nextChar(const std::string& s, std::size_t i) {
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
    return i;
}

// Splits a word that is wider than the line into pieces that fit, at
// character boundaries; every piece holds at least one character.
void breakWord(TTF_Font* font, std::string word, int maxWidth, std::vector<std::string>& lines,
               std::string& current) {
    while (!word.empty()) {
        std::size_t cut = nextChar(word, 0);
        for (std::size_t next = cut; next < word.size();) {
            next = nextChar(word, next);
            if (textWidth(font, word.substr(0, next)) > maxWidth) break;
            cut = next;
        }
        if (cut >= word.size()) {
            current = word;
            return;
        }
        lines.push_back(word.substr(0, cut));
        word.erase(0, cut);
    }
}

// The text's lines: one per '\n', and with maxWidth > 0 wrapped at spaces
// so that no line is wider than maxWidth.
std::vector<std::string> layoutLines(TTF_Font* font, const std::string& text, int maxWidth) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        const std::string paragraph =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (maxWidth <= 0) {
            lines.push_back(paragraph);
        } else {
            std::string current;
            std::size_t pos = 0;
            while (pos <= paragraph.size()) {
                std::size_t space = paragraph.find(' ', pos);
                if (space == std::string::npos) space = paragraph.size();
                const std::string word = paragraph.substr(pos, space - pos);
                pos = space + 1;
                if (word.empty()) continue;
                const std::string joined = current.empty() ? word : current + " " + word;
                if (textWidth(font, joined) <= maxWidth) {
                    current = joined;
                    continue;
                }
                if (!current.empty()) lines.push_back(current);
                current.clear();
                if (textWidth(font, word) <= maxWidth)
                    current = word;
                else
                    breakWord(font, word, maxWidth, lines, current);
            }
            lines.push_back(current);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Copies a line's pixels into the label's surface, keeping the stronger
// coverage where glyphs of neighbouring lines touch. Both are ARGB8888 white
// text, so the alpha is all there is to combine; blending onto transparent
// pixels would darken the glyphs' edges.
void compose(SDL_Surface* dst, SDL_Surface* line, int x, int y) {
    for (int row = 0; row < line->h; ++row) {
        const int dy = y + row;
        if (dy < 0 || dy >= dst->h) continue;
        const auto* src = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(line->pixels) +
                                                          row * line->pitch);
        auto* out = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + dy * dst->pitch);
        for (int col = 0; col < line->w; ++col) {
            const int dx = x + col;
            if (dx < 0 || dx >= dst->w) continue;
            if ((src[col] >> 24) > (out[dx] >> 24)) out[dx] = src[col];
        }
    }
}

}  // namespace

struct Label::Raster {
    TTF_Font* measureFont = nullptr;  // null: no font, the label shows nothing
    std::string file;
    std::vector<std::string> lines;
    SDL_Surface* surface = nullptr;
    std::uintptr_t key = 0;
    float scale = 0;
    bool stale = true;

    ~Raster() { drop(); }
    void drop() {
        if (surface) SDL_FreeSurface(surface);
        surface = nullptr;
    }
};

Label::Label() : raster_(std::make_unique<Raster>()) { setAnchor({0.5f, 0.5f}); }

Label::~Label() = default;

std::unique_ptr<Label> Label::create(const std::string& text, const std::string& font, float size,
                                     Size box, HAlign hAlign, VAlign vAlign) {
    auto label = std::make_unique<Label>();
    label->text_ = text;
    label->font_ = font;
    label->size_ = size;
    label->box_ = box;
    label->hAlign_ = hAlign;
    label->vAlign_ = vAlign;
    label->measure();
    return label;
}

void Label::setText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    measure();
}

void Label::measure() {
    Raster& r = *raster_;
    r.stale = true;
    r.lines.clear();
    auto& fonts = FontLibrary::instance();
    r.file = fonts.fileFor(font_);
    r.measureFont = fonts.font(r.file, int(std::lround(size_ * kMeasureScale)));
    if (!r.measureFont) {
        setContentSize({0, 0});
        return;
    }
    const int maxWidth = box_.width > 0 ? int(std::floor(box_.width * kMeasureScale)) : 0;
    if (!text_.empty()) r.lines = layoutLines(r.measureFont, text_, std::max(maxWidth, 0));

    int widest = 0;
    for (const auto& line : r.lines) widest = std::max(widest, textWidth(r.measureFont, line));
    const float lineSkip = float(FontLibrary::instance().lineSkip(r.measureFont)) / kMeasureScale;
    Size size{float(widest) / kMeasureScale, float(r.lines.size()) * lineSkip};
    if (box_.width > 0) size.width = box_.width;
    if (box_.height > 0) size.height = box_.height;
    setContentSize(size);
}

void Label::draw(Renderer& renderer, Vec2 origin) {
    Raster& r = *raster_;
    if (!r.measureFont || r.lines.empty()) return;
    const float scale = renderer.pixelScale();
    if (!(scale > 0)) return;

    if (r.stale || r.scale != scale) {
        r.drop();
        r.stale = false;
        r.scale = scale;
        // The lines were broken at the measuring size. Hinted glyphs don't
        // grow in step with the pixel size, so at some scales a line that fit
        // the box when measured comes out a pixel or more wider than the box
        // (or the lines taller) and would lose its ends; then the text is
        // drawn a pixel size or two smaller, never clipped.
        const int boxW = box_.width > 0 ? int(std::lround(box_.width * scale)) : 0;
        const int boxH = box_.height > 0 ? int(std::lround(box_.height * scale)) : 0;
        const bool fitsBox = !(box_.height > 0) || float(r.lines.size()) * float(FontLibrary::instance().lineSkip(r.measureFont)) <=
                                                        box_.height * kMeasureScale;
        const int wanted = std::max(1, int(std::lround(size_ * scale)));
        const int smallest = std::max(1, int(std::floor(size_ * scale * 0.85f)));
        TTF_Font* font = nullptr;
        std::vector<int> widths;
        int widest = 0, skip = 0, blockHeight = 0;
        for (int pixels = wanted; pixels >= smallest; --pixels) {
            TTF_Font* f = FontLibrary::instance().font(r.file, pixels);
            if (!f) break;
            font = f;
            widths.clear();
            widest = 0;
            for (const auto& line : r.lines) {
                widths.push_back(textWidth(font, line));
                widest = std::max(widest, widths.back());
            }
            skip = FontLibrary::instance().lineSkip(font);
            blockHeight = skip * int(r.lines.size());
            const bool wideOk = boxW == 0 || widest <= boxW;
            const bool tallOk = boxH == 0 || !fitsBox || blockHeight <= boxH;
            if (wideOk && tallOk) break;
        }
        if (!font) return;
        const int w = boxW > 0 ? boxW : widest;
        const int h = boxH > 0 ? boxH : blockHeight;
        if (w <= 0 || h <= 0) return;

        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
        if (!surface) {
            logLine("cannot rasterise \"%s\": %s", text_.c_str(), SDL_GetError());
            return;
        }
        SDL_FillRect(surface, nullptr, 0);
        int top = 0;
        if (vAlign_ == VAlign::Center) top = (h - blockHeight) / 2;
        if (vAlign_ == VAlign::Bottom) top = h - blockHeight;
        for (std::size_t i = 0; i < r.lines.size(); ++i) {
            if (r.lines[i].empty()) continue;
            SDL_Surface* line = FontLibrary::instance().renderWhite(font, r.lines[i]);
            if (!line) {
                logLine("cannot rasterise \"%s\": %s", r.lines[i].c_str(), SDL_GetError());
                continue;
            }
            if (line->format->format != SDL_PIXELFORMAT_ARGB8888) {
                SDL_Surface* converted = SDL_ConvertSurfaceFormat(line, SDL_PIXELFORMAT_ARGB8888, 0);
                SDL_FreeSurface(line);
                line = converted;
                if (!line) continue;
            }
            int x = 0;
            if (hAlign_ == HAlign::Center) x = (w - widths[i]) / 2;
            if (hAlign_ == HAlign::Right) x = w - widths[i];
            SDL_LockSurface(line);
            compose(surface, line, x, top + int(i) * skip);
            SDL_UnlockSurface(line);
            SDL_FreeSurface(line);
        }
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_BLEND);
        r.surface = surface;
        r.key = tagSurface(surface);
        ++rasterCount_;
    }
    if (!r.surface) return;

    SDL_SetSurfaceColorMod(r.surface, color_.r, color_.g, color_.b);
    // Drawn at its own pixel size, centred on the label, so text stays sharp.
    const Size size = contentSize();
    const Size shown{float(r.surface->w) / scale, float(r.surface->h) / scale};
    const Rect rect{{origin.x + (size.width - shown.width) / 2, origin.y + (size.height - shown.height) / 2},
                    shown};
    renderer.drawSurface(r.surface, rect, r.key);
}

}  // namespace engine
