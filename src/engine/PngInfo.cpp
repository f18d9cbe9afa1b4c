#include "engine/PngInfo.h"

#include <SDL.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

namespace engine {

namespace {

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// libpng reports trouble by calling these; its defaults print to stderr and
// abort. Reading is quiet because SDL_image then tries the same file and says
// what it finds; writing keeps the message for the caller.
struct Trouble {
    char message[160] = "";
};

[[noreturn]] void fail(png_structp png, png_const_charp message) {
    if (auto* trouble = static_cast<Trouble*>(png_get_error_ptr(png)))
        SDL_strlcpy(trouble->message, message ? message : "", sizeof trouble->message);
    png_longjmp(png, 1);
}

void ignore(png_structp, png_const_charp) {}

void readFromFile(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<SDL_RWops*>(png_get_io_ptr(png));
    if (SDL_RWread(file, data, 1, length) != length) png_error(png, "the file ends early");
}

void writeToFile(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<SDL_RWops*>(png_get_io_ptr(png));
    if (SDL_RWwrite(file, data, 1, length) != length) png_error(png, SDL_GetError());
}

void flushNothing(png_structp) {}

}  // namespace

struct PngRows::Impl {
    SDL_RWops* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    bool good = false;
    bool alpha = false;
    int width = 0;  // of the file
    int height = 0;
    int left = 0;   // the columns handed out
    int columns = 0;
    int rowsLeft = 0;
    std::vector<unsigned char> raw;  // a row as the file has it

    ~Impl() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (file) SDL_RWclose(file);
    }

    // No object with a destructor may live in this function or in next():
    // libpng leaves them by longjmp when it fails.
    bool start(const char* path) {
        file = SDL_RWFromFile(path, "rb");
        if (!file) return false;
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
        if (!png) return false;
        info = png_create_info_struct(png);
        if (!info) return false;
        if (setjmp(png_jmpbuf(png))) return false;
        png_set_read_fn(png, file, readFromFile);
        png_read_info(png, info);
        png_uint_32 w = 0, h = 0;
        int depth = 0, colour = 0, interlace = 0;
        png_get_IHDR(png, info, &w, &h, &depth, &colour, &interlace, nullptr, nullptr);
        alpha = colour == PNG_COLOR_TYPE_RGB_ALPHA;
        if (depth != 8 || interlace != PNG_INTERLACE_NONE || (!alpha && colour != PNG_COLOR_TYPE_RGB) ||
            png_get_valid(png, info, PNG_INFO_tRNS) || w > 0x7fffffffu || h > 0x7fffffffu)
            return false;  // left to SDL_image
        width = int(w);
        height = int(h);
        if (left < 0 || columns <= 0 || std::int64_t(left) + columns > width) return false;
#ifdef PNG_IGNORE_ADLER32
        // Every IDAT chunk's CRC already covers the compressed bytes; zlib's
        // own checksum over the inflated ones costs a tenth of the decoding
        // and finds nothing more.
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
        png_read_update_info(png, info);
        const std::size_t bytes = std::size_t(width) * (alpha ? 4 : 3);
        if (png_get_rowbytes(png, info) != bytes) return false;
        raw.resize(bytes);
        rowsLeft = height;
        return true;
    }

    bool next(void* out) {
        if (!good || rowsLeft <= 0) return false;
        if (setjmp(png_jmpbuf(png))) {
            good = false;
            return false;
        }
        --rowsLeft;
        if (out && alpha && left == 0 && columns == width) {
            png_read_row(png, static_cast<png_bytep>(out), nullptr);
            return true;
        }
        png_read_row(png, raw.data(), nullptr);
        if (!out) return true;
        if (alpha) {
            std::memcpy(out, raw.data() + std::size_t(left) * 4, std::size_t(columns) * 4);
            return true;
        }
        // RGB widened to four bytes by hand (libpng's filler transform is
        // slower than the decoding), the spare byte left 0 as SDL's own
        // conversion leaves it.
        const unsigned char* in = raw.data() + std::size_t(left) * 3;
        auto* wide = static_cast<std::uint32_t*>(out);
        for (int x = 0; x < columns; ++x, in += 3)
            wide[x] = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | std::uint32_t(in[2]);
        return true;
    }
};

namespace {

bool encode(SDL_Surface* surface, SDL_RWops* file, Trouble& trouble) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &trouble, fail, ignore);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, writeToFile, flushNothing);
    png_set_IHDR(png, info, png_uint_32(surface->w), png_uint_32(surface->h), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // zlib's fastest level without row filters: a fifth of the time of
    // libpng's defaults for files about a sixth larger.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_buffer_size(png, 1 << 16);
    png_write_info(png, info);
    // The rows go out as they are in memory; libpng reorders the bytes.
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
    png_set_bgr(png);
#else
    png_set_swap_alpha(png);
#endif
    const auto* pixels = static_cast<const unsigned char*>(surface->pixels);
    for (int y = 0; y < surface->h; ++y)
        png_write_row(png, pixels + std::size_t(y) * surface->pitch);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::optional<PngSize> readPngSize(const std::string& path) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return std::nullopt;
    // signature (8), chunk length (4), chunk type (4), width (4), height (4)
    std::array<unsigned char, 24> head{};
    const std::size_t got = SDL_RWread(file, head.data(), 1, head.size());
    SDL_RWclose(file);
    if (got != head.size()) return std::nullopt;

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (std::memcmp(head.data(), signature, 8) != 0) return std::nullopt;
    if (std::memcmp(head.data() + 12, "IHDR", 4) != 0) return std::nullopt;
    const std::uint32_t w = bigEndian32(head.data() + 16);
    const std::uint32_t h = bigEndian32(head.data() + 20);
    // The format allows up to 2^31 - 1; zero is invalid.
    if (w == 0 || h == 0 || w > 0x7fffffffu || h > 0x7fffffffu) return std::nullopt;
    return PngSize{int(w), int(h)};
}

PngRows::PngRows(const std::string& path, int left, int width) : impl_(std::make_unique<Impl>()) {
    impl_->left = left;
    impl_->columns = width;
    impl_->good = impl_->start(path.c_str());
}

PngRows::~PngRows() = default;

bool PngRows::ok() const { return impl_->good; }
int PngRows::height() const { return impl_->height; }
std::uint32_t PngRows::format() const {
    return impl_->alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB888;
}
bool PngRows::next(void* out) { return impl_->next(out); }

SDL_Surface* readPngRegion(const std::string& path, const SDL_Rect& region) {
    if (region.y < 0 || region.h <= 0) return nullptr;
    PngRows rows(path, region.x, region.w);
    if (!rows.ok() || std::int64_t(region.y) + region.h > rows.height()) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, region.w, region.h, 32, rows.format());
    if (!surface) return nullptr;
    bool read = true;
    // Rows above the region still have to be inflated to reach it; the ones
    // below are never looked at.
    for (int y = 0; read && y < region.y; ++y) read = rows.next(nullptr);
    auto* pixels = static_cast<unsigned char*>(surface->pixels);
    for (int y = 0; read && y < region.h; ++y) read = rows.next(pixels + std::size_t(y) * surface->pitch);
    if (read) return surface;
    SDL_FreeSurface(surface);
    return nullptr;
}

bool writePng(SDL_Surface* surface, const std::string& path) {
    if (!surface || surface->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(surface)) {
        SDL_SetError("only plain ARGB8888 surfaces are written");
        return false;
    }
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "wb");
    if (!file) return false;  // SDL has said why
    Trouble trouble;
    const bool written = encode(surface, file, trouble);
    const bool closed = SDL_RWclose(file) == 0;
    if (!written) {
        SDL_SetError("%s", trouble.message[0] ? trouble.message : "libpng failed");
        return false;
    }
    return closed;
}

}  // namespace engine
