/*
 * Groups the frame's uses by picture key, decodes each group once into an SDL surface, and holds
 * the surfaces until take() moves them out. No lock guards decoded_, so decode() must have
 * finished before take() is called. Surfaces nobody took are freed by the destructor.
 */
#include "engine/FirstFramePictures.h"

#include <SDL.h>

#include <map>
#include <utility>

#include "engine/PngInfo.h"
#include "engine/Resources.h"
#include "engine/StreamedPicture.h"

namespace engine {

namespace {

// The position in dst is left out: the same scaled pixels serve wherever they are drawn.
bool samePlace(const Placement& a, const Placement& b) {
    return SDL_RectEquals(&a.src, &b.src) && a.dst.w == b.dst.w && a.dst.h == b.dst.h;
}

}  // namespace

FirstFramePictures::FirstFramePictures(std::vector<PictureUse> uses) : uses_(std::move(uses)) {}

FirstFramePictures::~FirstFramePictures() {
    for (auto& d : decoded_) SDL_FreeSurface(d.surface);
}

void FirstFramePictures::decode() {
    // Each picture once, with the one size it is drawn at, or none when it
    // is drawn at several.
    struct Want {
        Picture* picture = nullptr;
        Placement at;
        bool oneSize = true;
    };
    std::map<std::uintptr_t, Want> wants;
    for (const PictureUse& use : uses_) {
        if (!use.picture) continue;
        // The first use sets the placement. Uses at 100x50, 100x50 and 200x100 end with oneSize
        // false.
        auto [it, fresh] = wants.try_emplace(use.picture->key, Want{use.picture, use.at, true});
        if (!fresh && !samePlace(it->second.at, use.at)) it->second.oneSize = false;
    }
    for (auto& [key, want] : wants) {
        const Picture& p = *want.picture;
        if (want.oneSize && want.at.scaled() && !want.at.tooLong()) {
            // A null result falls through to decoding the whole picture.
            if (SDL_Surface* s = scaleWhileDecoding(p.path, want.at)) {
                decoded_.push_back({want.picture, want.at, s, true});
                continue;
            }
        }
        if (SDL_Surface* s = readPngRegion(p.path, {0, 0, p.pixelWidth, p.pixelHeight}))
            decoded_.push_back({want.picture, want.at, s, false});
    }
}

std::vector<FirstFramePictures::Decoded> FirstFramePictures::take() {
    // Leaves decoded_ empty, so the destructor can't free surfaces the caller now owns.
    return std::exchange(decoded_, {});
}

}  // namespace engine
