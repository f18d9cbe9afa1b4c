#pragma once
// Desktop input, made to look like a phone's. The left mouse button is touch
// 0; fingers of a touch screen are touches of their own; both arrive in screen
// pixels (drawable pixels, origin top-left), as a device reports them. Keys
// arrive going down and up as the game's key numbers (KeyCode and
// DesktopKey); what they do, and the keyboard's finger, is the game input's
// (GameInput, HeldKeys). The window being minimised or hidden is the
// application going to the background, and being shown again is its return.
// Closing the window is a request to end.
//
// It knows nothing of the director: everything goes through an InputSink, so
// the translation can be checked without a display.
#include <SDL.h>

#include <array>
#include <cstdint>

#include "engine/Director.h"
#include "engine/Geometry.h"

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel) = 0;
    // A key went down (never a repeat) or up.
    virtual void keyDown(int key) = 0;
    virtual void keyUp(int key) = 0;
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    // The window's size changed; the sink asks the window for the new sizes
    // and hands them back through setSizes().
    virtual void resized() = 0;
    virtual void closeRequested() = 0;
};

class SdlInput {
public:
    // More fingers than this at once are ignored until one lifts.
    static constexpr int kMaxTouches = 10;
    explicit SdlInput(InputSink& sink);

    // The window's size in window coordinates (what mouse events use) and
    // the drawable size in pixels (the screen the view's frame lies on).
    void setSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    void handle(const SDL_Event& event);
    bool inBackground() const { return background_; }

    // The game's key number for a desktop key, KeyCode::None for the rest.
    static int keyCodeFor(SDL_Keycode key);

private:
    struct Finger {
        bool active = false;
        SDL_TouchID device = 0;
        SDL_FingerID finger = 0;
        engine::Vec2 last;
    };

    void mouseButton(const SDL_MouseButtonEvent& e, bool down);
    void mouseMotion(const SDL_MouseMotionEvent& e);
    void fingerEvent(const SDL_TouchFingerEvent& e);
    void windowEvent(const SDL_WindowEvent& e);
    void keyDown(const SDL_KeyboardEvent& e);
    void keyUp(const SDL_KeyboardEvent& e);
    void goToBackground();
    void comeToForeground();
    // Touches still held when the application leaves are cancelled, as a
    // phone does when the system takes the screen.
    void cancelTouches();

    engine::Vec2 mousePixel(int x, int y) const;
    engine::Vec2 fingerPixel(float x, float y) const;
    int findFinger(SDL_TouchID device, SDL_FingerID finger) const;
    int freeTouchId() const;

    InputSink& sink_;
    float scaleX_ = 1.0f, scaleY_ = 1.0f;
    float drawableW_ = 1.0f, drawableH_ = 1.0f;
    bool mouseHeld_ = false;
    engine::Vec2 mouseLast_;
    std::array<Finger, kMaxTouches> fingers_{};  // indexed by touch id
    bool background_ = false;
};
