#include "engine/Resources.h"

#include <SDL.h>

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/OtherPictures.h"
#include "engine/PngInfo.h"
#include "engine/SurfaceKey.h"

namespace engine {

namespace {

std::string join(const std::string& a, const std::string& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    if (a.back() == '/') return a + b;
    return a + "/" + b;
}

bool canOpen(const std::string& path) {
    SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb");
    if (!file) return false;
    SDL_RWclose(file);
    return true;
}

}  // namespace

struct Resources::Impl {
    std::string root;
    std::vector<std::string> paths;
    // Null entries remember names that were looked for and not found, so a
    // missing picture costs one file search and one message, not one per frame.
    std::unordered_map<std::string, std::unique_ptr<Picture>> pictures;
    std::unordered_set<std::string> reported;
    std::unordered_set<const Picture*> undecodable;
    // Pictures on their way, by path under the root: their size in pixels.
    std::unordered_map<std::string, std::pair<int, int>> expected;

    // Pictures found through an earlier root or search list. A lookup after
    // the change must see the new folders, but pointers handed out stay
    // valid until clear(), so the old pictures are kept aside until then.
    std::vector<std::unique_ptr<Picture>> retired;

    void folderChanged() {
        for (auto& [name, picture] : pictures)
            if (picture) retired.push_back(std::move(picture));
        pictures.clear();
    }

    void freeAll() {
        folderChanged();
        for (auto& picture : retired)
            if (picture->surface) SDL_FreeSurface(picture->surface);
        retired.clear();
        reported.clear();
        undecodable.clear();
    }

    // The first folder of the search list where `name` is on its way, as a
    // pending picture; null when it is expected nowhere.
    std::unique_ptr<Picture> expectedPicture(const std::string& name) const {
        if (expected.empty()) return nullptr;
        const std::vector<std::string> folders = paths.empty() ? std::vector<std::string>{""} : paths;
        for (const auto& folder : folders) {
            const std::string relative = join(folder, name);
            auto it = expected.find(relative);
            if (it == expected.end()) continue;
            auto picture = std::make_unique<Picture>();
            picture->pixelWidth = it->second.first;
            picture->pixelHeight = it->second.second;
            picture->path = join(root, relative);
            picture->pending = true;
            return picture;
        }
        return nullptr;
    }

    void reportOnce(const std::string& name, const std::string& what) {
        if (reported.insert(name).second) logLine("%s", what.c_str());
    }
};


Resources& Resources::instance() {
    static Resources resources;
    return resources;
}

Resources::Resources() : impl_(std::make_unique<Impl>()) {}

Resources::~Resources() { impl_->freeAll(); }

void Resources::setRootDirectory(const std::string& dir) {
    if (dir == impl_->root) return;
    impl_->root = dir;
    impl_->folderChanged();
}

const std::string& Resources::rootDirectory() const { return impl_->root; }

void Resources::setSearchPaths(std::vector<std::string> paths) {
    if (paths == impl_->paths) return;
    impl_->paths = std::move(paths);
    impl_->folderChanged();
}

const std::vector<std::string>& Resources::searchPaths() const { return impl_->paths; }

std::string Resources::fullPath(const std::string& name) const {
    if (name.empty()) return "";
    if (impl_->paths.empty()) {
        const std::string path = join(impl_->root, name);
        return canOpen(path) ? path : "";
    }
    for (const auto& folder : impl_->paths) {
        const std::string path = join(join(impl_->root, folder), name);
        if (canOpen(path)) return path;
    }
    return "";
}

Picture* Resources::picture(const std::string& name) {
    if (name.empty()) return nullptr;
    if (auto it = impl_->pictures.find(name); it != impl_->pictures.end()) return it->second.get();

    std::unique_ptr<Picture> picture;
    const std::string path = fullPath(name);
    if (path.empty()) {
        picture = impl_->expectedPicture(name);
        if (!picture) impl_->reportOnce(name, "missing picture " + name);
    } else if (auto size = readPngSize(path)) {
        picture = std::make_unique<Picture>();
        picture->pixelWidth = size->width;
        picture->pixelHeight = size->height;
    } else if (SDL_Surface* decoded = decodeOtherKind(path)) {
        // Not a PNG after all, but something SDL_image reads: take its size
        // from the pixels, which are then already at hand.
        picture = std::make_unique<Picture>();
        picture->pixelWidth = decoded->w;
        picture->pixelHeight = decoded->h;
        tagSurface(decoded);
        picture->surface = decoded;
    } else {
        impl_->reportOnce(name, "unreadable picture " + name + " (" + path + "): " + SDL_GetError());
    }
    if (picture) {
        picture->name = name;
        if (!picture->pending) picture->path = path;
        picture->key = newSurfaceKey();
    }
    Picture* raw = picture.get();
    impl_->pictures.emplace(name, std::move(picture));
    return raw;
}

SDL_Surface* Resources::surface(Picture& picture) {
    if (picture.surface) return picture.surface;
    if (isPending(picture)) return nullptr;
    if (impl_->undecodable.count(&picture)) return nullptr;
    // The common kinds of PNG straight into the layout a texture takes;
    // SDL_image for everything else.
    const SDL_Rect whole{0, 0, picture.pixelWidth, picture.pixelHeight};
    SDL_Surface* decoded = readPngRegion(picture.path, whole);
    if (!decoded) decoded = decodeOtherKind(picture.path);
    if (!decoded) {
        impl_->undecodable.insert(&picture);
        impl_->reportOnce(picture.name, "cannot decode picture " + picture.name + " (" +
                                            picture.path + "): " + SDL_GetError());
        return nullptr;
    }
    if (decoded->w != picture.pixelWidth || decoded->h != picture.pixelHeight) {
        // The header and the pixels disagree; the header has already given
        // the node its size, so the pixels are stretched to it when drawn.
        impl_->reportOnce(picture.name, "picture " + picture.name + " header says " +
                                            std::to_string(picture.pixelWidth) + "x" +
                                            std::to_string(picture.pixelHeight) + ", pixels are " +
                                            std::to_string(decoded->w) + "x" +
                                            std::to_string(decoded->h));
    }
    tagSurface(decoded);
    picture.surface = decoded;
    return decoded;
}

void Resources::releaseSurface(Picture& picture) {
    if (picture.surface) SDL_FreeSurface(picture.surface);
    picture.surface = nullptr;
}

Size Resources::contentSizeOf(const std::string& name) {
    const Picture* p = picture(name);
    if (!p) return {0, 0};
    float factor = Director::instance().contentScaleFactor();
    if (!(factor > 0)) factor = 1.0f;
    return {float(p->pixelWidth) / factor, float(p->pixelHeight) / factor};
}

void Resources::clear() {
    impl_->freeAll();
    impl_->expected.clear();
}

void Resources::expectPicture(const std::string& path, int pixelWidth, int pixelHeight) {
    if (path.empty() || pixelWidth <= 0 || pixelHeight <= 0) return;
    impl_->expected[path] = {pixelWidth, pixelHeight};
}

bool Resources::isPending(Picture& picture) const {
    if (!picture.pending) return false;
    if (!canOpen(picture.path)) return true;
    picture.pending = false;
    return false;
}

}  // namespace engine
