#include "engine/PngInfo.h"
#include "engine/Threads.h"

#include <SDL.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <thread>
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

void putBigEndian32(std::vector<unsigned char>& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void putChunk(std::vector<unsigned char>& out, const char* type, const unsigned char* data, std::size_t n) {
    putBigEndian32(out, static_cast<std::uint32_t>(n));
    const std::size_t at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data, data + n);
    putBigEndian32(out, static_cast<std::uint32_t>(crc32(0, out.data() + at, static_cast<uInt>(n + 4))));
}

// The Adler-32 of two pieces of data one after the other, from theirs and the
// second's length. (zlib has this too, but its length type differs between
// the builds of zlib that the web and the desktop link.) Each byte of the
// second piece adds the first's sum (less its starting 1) once more to the
// second half.
std::uint32_t joinAdler32(std::uint32_t first, std::uint32_t second, std::size_t secondLength) {
    constexpr std::uint64_t kMod = 65521;
    const std::uint64_t a1 = first & 0xffff, b1 = first >> 16;
    const std::uint64_t a2 = second & 0xffff, b2 = second >> 16;
    const std::uint64_t a = (a1 + a2 + kMod - 1) % kMod;
    const std::uint64_t b = (b1 + b2 + (secondLength % kMod) * ((a1 + kMod - 1) % kMod)) % kMod;
    return static_cast<std::uint32_t>(a | (b << 16));
}

// Rows [from, to) as PNG scanlines (no filter, RGBA), deflated at zlib's
// fastest level into raw deflate blocks that end on a byte boundary, the
// last part's marked final, so parts made apart join into one stream.
struct Part {
    int from = 0, to = 0;
    bool last = false;
    std::vector<unsigned char> packed;
    uLong adler = 1;
    std::size_t length = 0;
    bool ok = false;
};

void deflateRows(const SDL_Surface* surface, Part& part) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    const std::size_t lineBytes = 1 + std::size_t(surface->w) * 4;
    std::vector<unsigned char> line(lineBytes);
    // Grown as it fills: level 1 leaves a screenshot at a fraction of its
    // pixels' bytes.
    std::size_t used = 0;
    bool ok = true;
    for (int y = part.from; ok && y < part.to; ++y) {
        // ARGB8888 words to R, G, B, A bytes.
        const auto* in = reinterpret_cast<const std::uint32_t*>(static_cast<const unsigned char*>(surface->pixels) +
                                                               std::ptrdiff_t(y) * surface->pitch);
        line[0] = 0;
        unsigned char* o = line.data() + 1;
        for (int x = 0; x < surface->w; ++x, o += 4) {
            const std::uint32_t p = in[x];
            o[0] = static_cast<unsigned char>(p >> 16);
            o[1] = static_cast<unsigned char>(p >> 8);
            o[2] = static_cast<unsigned char>(p);
            o[3] = static_cast<unsigned char>(p >> 24);
        }
        part.adler = adler32(part.adler, line.data(), uInt(lineBytes));
        part.length += lineBytes;
        z.next_in = line.data();
        z.avail_in = uInt(lineBytes);
        const bool end = y + 1 == part.to;
        const int flush = end ? (part.last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
        do {
            if (part.packed.size() - used < 4096) part.packed.resize(part.packed.size() + (1 << 18));
            z.next_out = part.packed.data() + used;
            z.avail_out = uInt(part.packed.size() - used);
            const int rc = deflate(&z, flush);
            used = part.packed.size() - z.avail_out;
            ok = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
        } while (ok && (z.avail_in != 0 || z.avail_out == 0));
    }
    part.packed.resize(used);
    deflateEnd(&z);
    part.ok = ok;
}

// Big screenshots are deflated in parts on the machine's cores (as parallel
// gzip tools do); the parts join into one zlib stream in one IDAT chunk.
bool encode(SDL_Surface* surface, SDL_RWops* file) {
    int parts = 1;
    if (threadsAvailable() && std::int64_t(surface->w) * surface->h >= (1 << 20))
        parts = static_cast<int>(std::clamp<unsigned>(std::thread::hardware_concurrency(), 1, 4));
    parts = std::min(parts, surface->h);
    std::vector<Part> work(static_cast<std::size_t>(parts));
    for (int i = 0; i < parts; ++i) {
        work[i].from = surface->h * i / parts;
        work[i].to = surface->h * (i + 1) / parts;
        work[i].last = i + 1 == parts;
    }
    {
        std::vector<std::thread> helpers;
        for (int i = 1; i < parts; ++i) helpers.emplace_back(deflateRows, surface, std::ref(work[i]));
        deflateRows(surface, work[0]);
        for (auto& t : helpers) t.join();
    }
    std::vector<unsigned char> idat = {0x78, 0x01};  // zlib, no dictionary, fastest
    std::uint32_t adler = 1;
    for (const Part& part : work) {
        if (!part.ok) {
            SDL_SetError("zlib failed");
            return false;
        }
        idat.insert(idat.end(), part.packed.begin(), part.packed.end());
        adler = joinAdler32(adler, static_cast<std::uint32_t>(part.adler), part.length);
    }
    putBigEndian32(idat, adler);

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<unsigned char> out(signature, signature + 8);
    std::vector<unsigned char> header;
    putBigEndian32(header, static_cast<std::uint32_t>(surface->w));
    putBigEndian32(header, static_cast<std::uint32_t>(surface->h));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no filter choice, no interlace
    putChunk(out, "IHDR", header.data(), header.size());
    putChunk(out, "IDAT", idat.data(), idat.size());
    putChunk(out, "IEND", nullptr, 0);
    return SDL_RWwrite(file, out.data(), 1, out.size()) == out.size();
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
    errno = 0;
    const bool written = encode(surface, file);
    const bool closed = SDL_RWclose(file) == 0;
    // SDL's own word for a failed write is blank or generic; the system's
    // says what happened (a full disk, `ulimit -f`).
    if ((!written || !closed) && errno != 0) SDL_SetError("%s", std::strerror(errno));
    return written && closed;
}

}  // namespace engine
