// Writes every sound of the game as FOLDER/NAME.wav, synthesised from its
// recipe. Run by the build; prints one line per file with its size.
//   huemunch_sounds FOLDER
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "app/SoundRecipes.h"
#include "engine/Synth.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: huemunch_sounds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "huemunch_sounds: can't make %s: %s\n", folder.c_str(),
                     ec.message().c_str());
        return 1;
    }
    std::size_t total = 0;
    for (const SoundRecipes::Entry& entry : SoundRecipes::all()) {
        const std::string wav = engine::Synth::wavFile(engine::Synth::render(entry.recipe));
        const std::filesystem::path path = folder / (std::string(entry.name) + ".wav");
        // Written beside and renamed, so a stopped build never leaves half a file.
        const std::filesystem::path part = path.string() + ".part";
        {
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(wav.data(), static_cast<std::streamsize>(wav.size()));
            if (!out) {
                std::fprintf(stderr, "huemunch_sounds: can't write %s\n", part.c_str());
                return 1;
            }
        }
        std::filesystem::rename(part, path, ec);
        if (ec) {
            std::fprintf(stderr, "huemunch_sounds: can't write %s: %s\n", path.c_str(),
                         ec.message().c_str());
            return 1;
        }
        total += wav.size();
    }
    std::printf("huemunch_sounds: %zu sounds, %zu bytes\n", SoundRecipes::all().size(), total);
    return 0;
}
