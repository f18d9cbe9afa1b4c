#pragma once
// The built-in player, for demos, soak runs and tests. It acts only through
// touch input, as a finger would: before each candy arrives it holds the touch
// that gives that candy's colour, and it taps the level-complete popup's
// continue button. On other screens it does nothing.
#include <cstdint>

#include "engine/Geometry.h"

class Autoplay {
public:
    static Autoplay& instance();
    void setEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }
    // Called by the outer loop before every step: queues the touches for it.
    void beforeStep();

    // Its own fingers, so that it never mixes with a player's touches: ids
    // below 0, which no touch screen, page or script gives.
    static constexpr int ColourTouchId = -9;
    static constexpr int TapTouchId = -10;

private:
    void releaseColour();
    void forget();

    bool enabled_ = false;
    std::uint64_t field_ = 0;  // serial of the play field being played, 0 for none
    int held_ = 0;             // colour the held finger gives; 0 when none is down
    engine::Vec2 heldAt_;
    bool tapping_ = false;  // continue is pressed and must be released
    engine::Vec2 tapAt_;
};
