/*
 * Appends a stream to a string in chunks of up to 16384 bytes, closing only files opened here.
 */
#include "engine/FileText.h"

namespace engine {

bool readAll(std::FILE* file, std::string& text) {
    text.clear();
    char chunk[16384];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    // fread gives 0 both at the end and on failure; ferror tells them apart.
    return !std::ferror(file);
}

bool readFileText(const std::string& path, std::string& text) {
    text.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    const bool ok = readAll(file, text);
    std::fclose(file);
    return ok;
}

}  // namespace engine
