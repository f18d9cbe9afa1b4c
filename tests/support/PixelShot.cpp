/*
 * Turns drawings into pixels that tests can compare. A PixelShot renders a node tree to a PNG in
 * the scratch folder, loads it again and keeps it as one surface, which the pixel queries read. If
 * a step of that fails, the surface stays null, the size is 0 and pixels read as black, so a test
 * should check ok() first. writeBandPicture goes the other way and makes picture files from plain
 * colours.
 */
#include "PixelShot.h"

#include <SDL_image.h>

#include <cmath>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/View.h"

namespace testing_support {

// ctest runs every test case in a process of its own, many at once: each
// process gets its own scratch folders, so that one never reads a picture
// while another is rewriting it. The folders go when the process ends.
std::string scratchFolder(const std::string& name) {
    struct ProcessFolder {
        std::filesystem::path path = std::filesystem::path(HUEMUNCH_BINARY_DIR) / "test-scratch" /
                                     std::to_string(::getpid());
        ~ProcessFolder() {
            std::error_code ec;
            // The error code overload doesn't throw, which matters because an exception leaving a
            // destructor would end the process.
            std::filesystem::remove_all(path, ec);
        }
    };
    // Being static, the folder object is made on the first call and destroyed at normal process
    // exit, so paths handed out stay usable until then.
    static const ProcessFolder folder;
    const auto dir = folder.path / name;
    std::filesystem::create_directories(dir);
    return dir.string();
}

PixelShot::PixelShot(engine::Node* scene, const std::string& name) {
    const auto* view = engine::Director::instance().view();
    if (!view) return;
    const std::string path = scratchFolder("shots") + "/" + name + ".png";
    if (!engine::Renderer::renderToPng(scene, *view, path)) return;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return;
    // Conversion makes a new surface, so the loaded one is freed separately. The fixed 32-bit
    // format is what lets at() read a pixel as one Uint32 and shift out its colours.
    surface_ = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
}

PixelShot::~PixelShot() {
    if (surface_) SDL_FreeSurface(surface_);
}

int PixelShot::width() const { return surface_ ? surface_->w : 0; }
int PixelShot::height() const { return surface_ ? surface_->h : 0; }

Rgb PixelShot::at(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= surface_->w || y >= surface_->h) return {};
    // The pitch counts bytes and may include padding, so the row is found in bytes before the cast
    // to pixels.
    const auto* row = static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch;
    const Uint32 p = reinterpret_cast<const Uint32*>(row)[x];
    return {Uint8(p >> 16), Uint8(p >> 8), Uint8(p)};
}

bool PixelShot::inked(int x, int y) const {
    const Rgb c = at(x, y);
    return c.r || c.g || c.b;
}

std::vector<int> PixelShot::inkBounds() const {
    std::vector<int> b{-1, -1, -1, -1};
    for (int y = 0; y < height(); ++y)
        for (int x = 0; x < width(); ++x) {
            if (!inked(x, y)) continue;
            // Rows are scanned top-down, so the first inked row is the top and the latest one the
            // bottom, while left and right need comparing. A single inked pixel at (3, 5) gives
            // {3, 5, 3, 5}.
            if (b[0] < 0 || x < b[0]) b[0] = x;
            if (b[1] < 0) b[1] = y;
            if (x > b[2]) b[2] = x;
            b[3] = y;
        }
    return b;
}

std::string writeBandPicture(const std::string& path, engine::Size units, float pixelsPerUnit,
                             const std::vector<ColourBand>& bands, bool across) {
    const int w = int(std::ceil(units.width * pixelsPerUnit));
    const int h = int(std::ceil(units.height * pixelsPerUnit));
    const int length = across ? h : w;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    for (std::size_t i = 0; i < bands.size(); ++i) {
        // Neighbouring bands round the same edge, so they meet without gap or overlap. At 1.5
        // pixels per unit, bands from 0 and 5 in a length of 15 cover pixels 0 to 7 and 8 to 14.
        const int from = int(std::lround(bands[i].fromUnit * pixelsPerUnit));
        const int to =
            i + 1 < bands.size() ? int(std::lround(bands[i + 1].fromUnit * pixelsPerUnit)) : length;
        // Rows run top-down in the file.
        const SDL_Rect r = across ? SDL_Rect{0, h - to, w, to - from} : SDL_Rect{from, 0, to - from, h};
        const Rgb c = bands[i].colour;
        SDL_FillRect(s, &r, SDL_MapRGBA(s->format, c.r, c.g, c.b, 255));
    }
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
    return path;
}

}  // namespace testing_support
