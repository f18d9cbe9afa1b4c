#pragma once
// The pixel size of a PNG from its header, without decoding it: sprites are
// made by the thousand in headless runs, and only their size matters there.
#include <optional>
#include <string>

namespace engine {

struct PngSize {
    int width = 0;
    int height = 0;
};

// Reads the signature and the IHDR chunk; nullopt when the file can't be opened
// or is not a PNG. Goes through SDL's file access, so it also reads from an
// Android APK's assets.
std::optional<PngSize> readPngSize(const std::string& path);

}  // namespace engine
