#include "engine/PngInfo.h"

#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstring>

namespace engine {

namespace {

std::uint32_t bigEndian32(const unsigned char* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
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

}  // namespace engine
