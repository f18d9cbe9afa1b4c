#pragma once
// The keyboard as a finger, the same for the desktop window and the web page.
// Holding Left or A holds a touch on the left half of the screen, Right or D
// one on the right half, low down beside the monster, where a thumb would
// rest; with both held the one pressed later wins until it is let go. Only
// while keys play (a play field with no popup over it): asked again before
// every step, the touch lifts when play stops under a held key and goes down
// again when play comes back.
//
// Keys are the game's key numbers: the engine's phone keys (KeyCode) and the
// few desktop keys below. It knows no window system; the touches it makes go
// to the function it is given.
#include <functional>
#include <vector>

#include "engine/Director.h"
#include "engine/Geometry.h"
#include "engine/KeyCode.h"

// Keys a keyboard has beyond the phone's, numbered above the engine's codes.
namespace DesktopKey {
inline constexpr int A = 1001;
inline constexpr int D = 1002;
inline constexpr int M = 1003;  // sound off and on
}  // namespace DesktopKey

class HeldKeys {
public:
    // The keyboard's touch; apart from fingers (0 to 9 at most) and the
    // built-in player's.
    static constexpr int kTouchId = 11;

    using TouchOut = std::function<void(engine::TouchPhase, int id, engine::Vec2 screenPixel)>;
    explicit HeldKeys(TouchOut out) : out_(std::move(out)) {}

    // -1 for a key that holds the left half, +1 the right half, 0 others.
    static int sideOf(int key);

    // A key went down or up; true when it is one of the playing keys. A key
    // already held going down again (a repeat) changes nothing.
    bool press(int key, bool keysPlay, engine::Size screen);
    bool release(int key, bool keysPlay, engine::Size screen);
    // Before each step: puts the touch where the keys held and the screen say.
    void refresh(bool keysPlay, engine::Size screen);
    // Every key counts as let go (the window or page lost the keyboard, or
    // the game left the screen); a touch held is lifted with `lift`.
    void letGo(engine::TouchPhase lift);
    // Forgets the keys and the touch without a word (a game started anew).
    void forget() {
        held_.clear();
        side_ = 0;
    }

    int side() const { return side_; }
    bool holdsKeys() const { return !held_.empty(); }

private:
    void lift(engine::TouchPhase phase);

    TouchOut out_;
    std::vector<int> held_;  // playing keys in the order they went down
    int side_ = 0;           // the half the touch is held on, 0 for none
    engine::Vec2 at_;
};
