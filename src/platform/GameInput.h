#pragma once
// The one way input reaches the game, whatever the front end: the window, the
// headless driver's scripts, the web page and the Java host all come through
// here. Touches in screen pixels, keys going down and up (the game's key
// numbers, see HeldKeys), the application leaving and coming back, the
// screen's size, sound and the built-in player. What arrives is handed to
// the game and then told to every observer (the recorders, the window's
// snapshots), so a new kind of input is one function here.
#include <vector>

#include "engine/Director.h"
#include "engine/Geometry.h"
#include "engine/View.h"
#include "platform/HeldKeys.h"

class InputObserver {
public:
    virtual ~InputObserver() = default;
    virtual void touch(engine::TouchPhase, int /*id*/, engine::Vec2 /*screenPixel*/) {}
    // A phone key, released.
    virtual void key(int /*keyCode*/) {}
    virtual void background() {}
    virtual void foreground() {}
    virtual void resize(engine::Size /*screen*/) {}
    virtual void safeInsets(engine::Insets /*insets*/) {}
    virtual void sound(bool /*on*/) {}
    virtual void autoplay(bool /*on*/) {}
    // One step of the game has run.
    virtual void stepped() {}
};

class GameInput {
public:
    static GameInput& instance();

    void addObserver(InputObserver& observer);
    void removeObserver(InputObserver& observer);

    void touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel);
    // The nearest pixel of the screen: a page follows a mouse held on the
    // game past the canvas's edges, and a game recorded touching outside its
    // screen is refused by the scores service as false. The window's input
    // is kept on its screen the same way; scripts keep their points as
    // written.
    engine::Vec2 onScreen(engine::Vec2 screenPixel) const;
    // A key of a keyboard: the playing keys hold a finger (HeldKeys), M
    // turns sound off and on when it goes down, and the phone's keys reach
    // the screens when they are let go, as on a phone.
    void keyDown(int key);
    void keyUp(int key);
    // The keyboard went away (the page lost focus): held keys are let go.
    void keyUpAll() { held_.letGo(engine::TouchPhase::Ended); }
    // A phone key pressed and let go (a script's "key", the window closing).
    void key(int keyCode);
    // A second call in a row is passed on too: the application ignores it.
    void background();
    void foreground();
    // The screen became this many pixels; the frame refits, the pictures
    // stay the ones start-up chose.
    void resize(engine::Size screen);
    // The screen's safe insets change (a notch turned to the other side):
    // the frame is laid out anew inside them.
    void safeInsets(engine::Insets insets);
    void sound(bool on);
    void toggleSound();
    void autoplay(bool on);

    // Around every step of the game (Session's stepGame).
    void beforeStep();
    void stepped();

    // Playing keys held now (for tests).
    const HeldKeys& heldKeys() const { return held_; }
    // Forgets held keys without a touch (a new game in tests).
    void reset();

private:
    GameInput();
    bool keysPlay() const;
    engine::Size screen() const;

    HeldKeys held_;
    std::vector<InputObserver*> observers_;
};
