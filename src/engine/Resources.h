#pragma once
// Pictures by file name. The root folder holds the resource folders; the
// search list names the folders (relative to the root) in which a picture is
// looked up, first match wins. Only the size of a picture is read when it is
// first asked for; its pixels are decoded when it is first drawn.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"

struct SDL_Surface;

namespace engine {

struct Picture {
    std::string name;
    std::string path;
    int pixelWidth = 0;
    int pixelHeight = 0;
    SDL_Surface* surface = nullptr;  // decoded on first use, owned by Resources
    // Names this picture in the renderer's caches. Unlike the address, never
    // used again by another picture, even after clear().
    std::uintptr_t key = 0;
    // Its file is on its way (see Resources::expectPicture): the size is
    // known, the pixels are not there yet.
    bool pending = false;
};

class Resources {
public:
    static Resources& instance();

    void setRootDirectory(const std::string& dir);
    const std::string& rootDirectory() const;
    void setSearchPaths(std::vector<std::string> paths);
    const std::vector<std::string>& searchPaths() const;

    // The full path of a picture, or "" when no folder of the list has it.
    std::string fullPath(const std::string& name) const;
    // The picture, or null when it is missing (reported once on stderr per
    // name). The pointer stays valid until clear().
    Picture* picture(const std::string& name);
    // The decoded pixels (loaded on first call); null when missing or broken.
    // The renderer decodes pictures itself where it scales them itself, and
    // comes here for the rest.
    SDL_Surface* surface(Picture& picture);
    // Lets the decoded pixels go once a texture holds them; surface() decodes
    // them again when they are needed.
    void releaseSurface(Picture& picture);
    // Content size of a picture: pixel size / content scale factor; {0, 0}
    // when it is missing.
    Size contentSizeOf(const std::string& name);
    // Forgets every picture (after the search list changed, and in tests).
    void clear();

    // A picture whose file is still on its way (the web page fetches the
    // pictures while the game already runs): `path` under the root, as
    // "sd/play.png", and its size in pixels. Until the file is there, a lookup
    // that finds no file gives a pending picture of that size, so nodes are
    // laid out as they will be, and nothing of it is drawn.
    void expectPicture(const std::string& path, int pixelWidth, int pixelHeight);
    // Whether the picture still waits for its file; looks again each call, so
    // it turns false once the file has arrived.
    bool isPending(Picture& picture) const;

private:
    Resources();
    ~Resources();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
