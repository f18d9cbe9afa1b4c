#pragma once
// Recording a run (--record FILE): the input that reaches the game, written as
// a script for the headless driver, with "frames N" for the steps between
// two inputs, after a header of the run's start (RecordingHeader). Played
// back with --headless --script FILE it reaches the same end:
// the game draws its random numbers from a sequence that is never seeded,
// so the same input at the same steps gives the same candies.
//
// The lines go to a LineSink: a file for --record (the whole run), memory for
// the recording of the game being played, which it is sent with when it ends.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/Director.h"
#include "engine/Geometry.h"
#include "platform/GameInput.h"
#include "platform/LineSink.h"
#include "platform/Options.h"
#include "replay/RecordingHeader.h"

class Recorder final : public InputObserver {
public:
    explicit Recorder(LineSink& sink) : sink_(sink) {}

    // The first lines, for a run with these options on a screen of this size.
    void start(const Options& options, engine::Size screen);
    // The first lines of a recording that starts with this header (a game's).
    void start(const RecordingHeader& header);
    // Writes the steps counted since the last line.
    void flush();

    void stepped() override { ++steps_; }
    void touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel) override;
    void key(int keyCode) override;
    void background() override { line("background"); }
    void foreground() override { line("foreground"); }
    void autoplay(bool on) override { line(on ? "autoplay on" : "autoplay off"); }
    void sound(bool on) override { line(on ? "sound on" : "sound off"); }
    void resize(engine::Size screen) override;
    void safeInsets(engine::Insets insets) override;

private:
    void line(std::string_view text);

    LineSink& sink_;
    std::uint64_t steps_ = 0;  // since the last line
};
