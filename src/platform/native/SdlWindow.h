#pragma once
// The desktop window and its SDL renderer. The game's frame is the drawable
// size in pixels, which on a high-density screen is larger than the window's
// size in window coordinates.
#include <memory>
#include <string>

struct SDL_Window;
struct SDL_Renderer;

class SdlWindow {
public:
    // A resizable, high-density-aware window of `width` x `height` window
    // coordinates, without a renderer yet. Null, after one message on
    // stderr, when no window can be made. SDL's video must be initialised.
    static std::unique_ptr<SdlWindow> open(const std::string& title, int width, int height);
    // Its renderer: an accelerated one synchronised to the display, or the
    // software renderer when there is none (or SDL_RENDER_DRIVER asks for
    // it). False, after one message on stderr, when neither can be made.
    // This takes a good part of start-up, and the pictures can decode
    // meanwhile: it needs nothing of them.
    bool createRenderer();
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* window() const { return window_; }
    SDL_Renderer* renderer() const { return renderer_; }
    // Drawable pixels (before the renderer, the window's size in pixels);
    // falls back to the window size if SDL can't tell.
    void drawableSize(int& width, int& height) const;
    void windowSize(int& width, int& height) const;
    // Whether presenting waits for the display (else the loop paces itself).
    bool presentWaits() const { return vsync_; }
    const std::string& rendererName() const { return rendererName_; }
    // Writes what has been drawn since the last present as a BMP file;
    // false (after a message on stderr) when it can't.
    bool saveBackBuffer(const std::string& path) const;

private:
    explicit SdlWindow(SDL_Window* window);
    SDL_Window* window_;
    SDL_Renderer* renderer_ = nullptr;
    bool vsync_ = false;
    std::string rendererName_;
};
