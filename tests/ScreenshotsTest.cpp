// The README's screenshots: taken afresh, they come out as the committed
// ones, pixel for pixel, whatever fonts the machine has installed.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/PixelShot.h"

namespace fs = std::filesystem;

namespace {

// The picture as 32-bit RGBA, whatever the PNG's own layout; null when unreadable.
SDL_Surface* loadRgba(const fs::path& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return nullptr;
    // Brings both pictures to one layout, so that compare can go through them as 32-bit values.
    // The new surface is the caller's to free, and is null when the conversion fails.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    return rgba;
}

// "" when equal, else what differs.
std::string compare(const fs::path& committed, const fs::path& fresh) {
    SDL_Surface* a = loadRgba(committed);
    SDL_Surface* b = loadRgba(fresh);
    std::string diff;
    if (!a || !b) {
        // When neither picture can be read, the committed one is named.
        diff = std::string("unreadable: ") + (a ? fresh : committed).string();
    } else if (a->w != b->w || a->h != b->h) {
        diff = "size " + std::to_string(b->w) + "x" + std::to_string(b->h) + " instead of " +
               std::to_string(a->w) + "x" + std::to_string(a->h);
    } else {
        long differing = 0;
        int firstX = -1, firstY = -1;
        for (int y = 0; y < a->h; ++y) {
            // The pitch is a row's length in bytes and may include padding. Divided by 4 it counts
            // pixels, so a row starts where the surface puts it and not simply at y * w.
            const auto* ra = static_cast<const Uint32*>(a->pixels) + y * (a->pitch / 4);
            const auto* rb = static_cast<const Uint32*>(b->pixels) + y * (b->pitch / 4);
            for (int x = 0; x < a->w; ++x) {
                if (ra[x] == rb[x]) continue;
                // The count is 0 only at the first difference, so the place kept is the first in
                // reading order, row by row from the top.
                if (differing++ == 0) firstX = x, firstY = y;
            }
        }
        if (differing)
            diff = std::to_string(differing) + " pixels differ, the first at (" +
                   std::to_string(firstX) + ", " + std::to_string(firstY) + ")";
    }
    if (a) SDL_FreeSurface(a);
    if (b) SDL_FreeSurface(b);
    return diff;
}

}  // namespace

TEST(ScreenshotsTest, TakenAfreshTheyEqualTheCommittedOnes) {
    const fs::path committed = fs::path(HUEMUNCH_SOURCE_DIR) / "docs" / "screenshots";
    const fs::path fresh = testing_support::scratchFolder("fresh-screenshots");
    // A picture left here from before would hide that the script no longer takes it.
    fs::remove_all(fresh);
    const std::string command = "bash '" HUEMUNCH_SOURCE_DIR "/tools/screenshots.sh' '" +
                                (fs::path(HUEMUNCH_BINARY_DIR) / "huemunch").string() + "' '" +
                                fresh.string() + "' > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    // A fresh picture that differs is kept here, to be looked at beside the
    // committed one (the scratch folder goes with the test's process).
    const fs::path kept = fs::path(HUEMUNCH_BINARY_DIR) / "screenshots-that-differ";
    // Emptied first, so that it holds the differing pictures of this run alone.
    fs::remove_all(kept);
    int compared = 0;
    for (const auto& entry : fs::directory_iterator(committed)) {
        if (entry.path().extension() != ".png") continue;
        const fs::path name = entry.path().filename();
        SCOPED_TRACE(name.string());
        ASSERT_TRUE(fs::exists(fresh / name)) << "the script no longer takes it";
        const std::string diff = compare(entry.path(), fresh / name);
        if (!diff.empty()) {
            fs::create_directories(kept);
            fs::copy_file(fresh / name, kept / name, fs::copy_options::overwrite_existing);
        }
        EXPECT_EQ(diff, "") << "the fresh picture: " << (kept / name).string();
        ++compared;
    }
    // The loop above starts from the committed pictures and can't notice an extra fresh one; this
    // one looks the other way.
    for (const auto& entry : fs::directory_iterator(fresh))
        EXPECT_TRUE(fs::exists(committed / entry.path().filename()))
            << entry.path().filename() << " is taken but not committed";
    // Without this, a folder with no committed PNG in it would pass with nothing compared.
    EXPECT_GT(compared, 0);
}
