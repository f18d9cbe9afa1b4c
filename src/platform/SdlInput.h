#pragma once
// Desktop input, made to look like a phone's. The left mouse button is touch
// 0; fingers of a touch screen are touches of their own; both arrive in screen
// pixels (drawable pixels, origin top-left), as a device reports them. A few
// keys become the engine's key codes, on release as on a phone. Holding Left
// or A holds a touch on the left half of the screen, Right or D one on the
// right half, so the keyboard plays as a finger does; with both held the one
// pressed later wins until it is let go; only while the sink says that keys
// play, so the touch is lifted when play stops under a held key and put down
// again when it comes back. M turns sound off and on. The window
// being minimised or hidden is the application going to the background, and
// being shown again is its return. Closing the window is a request to end.
//
// It knows nothing of the director: everything goes through an InputSink, so
// the translation can be checked without a display.
#include <SDL.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/Director.h"
#include "engine/Geometry.h"

class InputSink {
public:
    virtual ~InputSink() = default;
    virtual void touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel) = 0;
    virtual void key(int keyCode) = 0;
    virtual void enterBackground() = 0;
    virtual void enterForeground() = 0;
    // The window's size changed; the sink asks the window for the new sizes
    // and hands them back through setSizes().
    virtual void resized() = 0;
    virtual void closeRequested() = 0;
    // The M key went down.
    virtual void soundKey() {}
    // Whether held playing keys hold a touch now. The game says no on its
    // menus, where keys other than Back do nothing.
    virtual bool keysPlay() { return true; }
};

class SdlInput {
public:
    // More fingers than this at once are ignored until one lifts.
    static constexpr int kMaxTouches = 10;
    // The touch that the keyboard holds; apart from fingers and the built-in
    // player's.
    static constexpr int kKeyboardTouchId = 11;

    explicit SdlInput(InputSink& sink);

    // The window's size in window coordinates (what mouse events use) and
    // the drawable size in pixels (the screen the view's frame lies on).
    void setSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight);
    void handle(const SDL_Event& event);
    // Asks the sink again whether keys play, before each step of the game:
    // when play stops under a held key (the level-complete popup comes up)
    // the key's finger is lifted, and when it comes back the key still held
    // puts it down again.
    void refreshKeyboardTouch() { updateKeyboardTouch(); }
    bool inBackground() const { return background_; }

    // The engine's key code for a desktop key, KeyCode::None for the rest.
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
    // Lifts or moves the keyboard's touch to the half of the newest key held,
    // or lifts it when keys don't play now.
    void updateKeyboardTouch();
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

    // Keys that hold a touch, in the order they went down; -1 left, +1 right.
    struct HeldKey {
        SDL_Keycode key;
        int side;
    };
    std::vector<HeldKey> heldKeys_;
    int keyboardSide_ = 0;  // the half the keyboard's touch is held on, 0 for none
    engine::Vec2 keyboardAt_;
};
