#pragma once
// The pictures of a screen's first frame, decoded before anything can be
// drawn. Making a window's renderer takes a good part of start-up, and the
// pictures need nothing of it, so the window decodes them on another thread
// meanwhile and the renderer takes them over for its first frame.
//
// A picture the frame draws at one size only is decoded straight to that
// size (the same pixels as scaling the decoded picture), so a big picture
// drawn smaller is never held whole; any other is decoded whole.
#include <vector>

#include "engine/Placement.h"

struct SDL_Surface;

namespace engine {

struct Picture;

// A picture as a frame draws it.
struct PictureUse {
    Picture* picture = nullptr;
    Placement at;
};

class FirstFramePictures {
public:
    struct Decoded {
        Picture* picture = nullptr;
        Placement at;                    // where it is drawn, when `scaled`
        SDL_Surface* surface = nullptr;  // readPngRegion's layout
        bool scaled = false;             // at.dst's size; else the whole picture
    };

    // What the frame draws (Renderer::picturesDrawn).
    explicit FirstFramePictures(std::vector<PictureUse> uses);
    ~FirstFramePictures();
    FirstFramePictures(const FirstFramePictures&) = delete;
    FirstFramePictures& operator=(const FirstFramePictures&) = delete;

    // Decodes them. Safe on another thread as long as nobody changes or
    // forgets the pictures meanwhile: it reads only their files, paths and
    // sizes. A picture the decoder can't read is left out (drawing finds it
    // missing and decodes it as it always does).
    void decode();
    // The decoded pixels, handed over: the caller frees the surfaces.
    std::vector<Decoded> take();

private:
    std::vector<PictureUse> uses_;
    std::vector<Decoded> decoded_;
};

}  // namespace engine
