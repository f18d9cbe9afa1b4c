#include "engine/PngInfo.h"

#include <SDL.h>
#include <png.h>

#include <array>
#include <csetjmp>
#include <cstdint>
#include <cstring>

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

// No C++ object with a destructor may live in these two functions: libpng
// leaves them by longjmp when it fails.
SDL_Surface* decode(SDL_RWops* file, const SDL_Rect& region) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, ignore);
    if (!png) return nullptr;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    SDL_Surface* volatile surface = nullptr;
    png_bytep volatile row = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        SDL_FreeSurface(surface);
        SDL_free(row);
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_set_read_fn(png, file, readFromFile);
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    const bool alpha = colour == PNG_COLOR_TYPE_RGB_ALPHA;
    if (depth != 8 || interlace != PNG_INTERLACE_NONE || (!alpha && colour != PNG_COLOR_TYPE_RGB) ||
        png_get_valid(png, info, PNG_INFO_tRNS))
        png_error(png, "left to SDL_image");
    if (std::int64_t(region.x) + region.w > std::int64_t(width) ||
        std::int64_t(region.y) + region.h > std::int64_t(height))
        png_error(png, "region outside the picture");
    // Every IDAT chunk's CRC already covers the compressed bytes; zlib's own
    // checksum over the inflated ones costs a tenth of the decoding and
    // finds nothing more.
#ifdef PNG_IGNORE_ADLER32
    png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_update_info(png, info);
    const std::size_t channels = alpha ? 4 : 3;
    if (png_get_rowbytes(png, info) != std::size_t(width) * channels)
        png_error(png, "unexpected row size");

    surface = SDL_CreateRGBSurfaceWithFormat(0, region.w, region.h, 32,
                                             alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB888);
    if (!surface) png_error(png, "no memory for the pixels");
    // RGBA rows that are wanted whole go straight into the surface; the rest
    // through one row, from which the wanted columns are taken (RGB widened to
    // four bytes by hand: libpng's filler transform is slower than decoding).
    const bool direct = alpha && region.x == 0 && std::uint32_t(region.w) == width;
    if (!direct) {
        row = static_cast<png_bytep>(SDL_malloc(std::size_t(width) * channels));
        if (!row) png_error(png, "no memory for a row");
    }
    auto* pixels = static_cast<unsigned char*>(surface->pixels);
    const int end = region.y + region.h;
    for (int y = 0; y < end; ++y) {
        if (y < region.y) {
            // Rows above the region still have to be inflated to reach it.
            png_read_row(png, row, nullptr);
            continue;
        }
        unsigned char* out = pixels + std::size_t(y - region.y) * surface->pitch;
        if (direct) {
            png_read_row(png, out, nullptr);
        } else if (alpha) {
            png_read_row(png, row, nullptr);
            std::memcpy(out, row + std::size_t(region.x) * 4, std::size_t(region.w) * 4);
        } else {
            png_read_row(png, row, nullptr);
            const unsigned char* in = row + std::size_t(region.x) * 3;
            auto* wide = reinterpret_cast<std::uint32_t*>(out);
            // The spare byte left 0, as SDL's own conversion leaves it.
            for (int x = 0; x < region.w; ++x, in += 3)
                wide[x] = (std::uint32_t(in[0]) << 16) | (std::uint32_t(in[1]) << 8) | std::uint32_t(in[2]);
        }
    }
    SDL_Surface* done = surface;
    SDL_free(row);
    // What follows the region is never looked at.
    png_destroy_read_struct(&png, &info, nullptr);
    return done;
}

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

SDL_Surface* readPngRegion(const std::string& path, const SDL_Rect& region) {
    if (region.x < 0 || region.y < 0 || region.w <= 0 || region.h <= 0) return nullptr;
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return nullptr;
    SDL_Surface* surface = decode(file, region);
    SDL_RWclose(file);
    return surface;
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
