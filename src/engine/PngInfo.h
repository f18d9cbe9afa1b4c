#pragma once
// PNG files read with libpng itself rather than through SDL_image, and
// written with zlib: the pixel size from the header alone (sprites are made by the thousand in
// headless runs, and only their size matters there), the pixels of just the
// part of a picture that is drawn, and screenshots written quickly.
// Everything goes through SDL's file access, so it also reads from an
// Android APK's assets.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct SDL_Rect;
struct SDL_Surface;

namespace engine {

struct PngSize {
    int width = 0;
    int height = 0;
};

// Reads the signature and the IHDR chunk; nullopt when the file can't be opened
// or is not a PNG.
std::optional<PngSize> readPngSize(const std::string& path);

// The pixels of `region` (picture pixels, rows top-down) of an 8-bit RGB or
// RGBA picture that is neither interlaced nor keyed by a tRNS chunk, laid out
// as SDL's software renderer keeps such a picture's texture: RGBA as
// SDL_PIXELFORMAT_RGBA32 with blending, RGB as SDL_PIXELFORMAT_RGB888 without.
// Rows below the region are not decoded. Null for any other kind of file, a
// region outside the picture, or a file that breaks off; SDL_image reads those
// (and says what is wrong with them).
SDL_Surface* readPngRegion(const std::string& path, const SDL_Rect& region);

// A picture of the kind readPngRegion reads, decoded one row at a time from
// the top, each row cut to the columns [left, left + width) and laid out as
// readPngRegion lays it out. Pictures too big to hold are drawn from it as
// they are decoded.
class PngRows {
public:
    PngRows(const std::string& path, int left, int width);
    ~PngRows();
    PngRows(const PngRows&) = delete;
    PngRows& operator=(const PngRows&) = delete;

    // False when the file is of another kind, can't be opened, or lacks
    // those columns.
    bool ok() const;
    int height() const;
    std::uint32_t format() const;  // SDL_PIXELFORMAT_RGBA32 or SDL_PIXELFORMAT_RGB888
    // Decodes the next row into `out` (width x 4 bytes), or past it when
    // `out` is null. False once the rows are used up or the file breaks off.
    bool next(void* out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Writes an SDL_PIXELFORMAT_ARGB8888 surface as an 8-bit RGBA PNG. Screenshots
// are written often and compared by their pixels, so speed comes before size:
// zlib's fastest level without row filters, a big picture deflated in parts
// on several cores.
// False, with SDL_GetError() saying why, when it can't.
bool writePng(SDL_Surface* surface, const std::string& path);

}  // namespace engine
