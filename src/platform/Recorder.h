#pragma once
// Recording a run (--record FILE): the input that reaches the game, written as
// a script for the headless driver, with "frames N" for the steps between
// two inputs, after a header of the run's start (RecordingHeader). Played
// back with --headless --script FILE it reaches the same end:
// the game draws its random numbers from a sequence that is never seeded,
// so the same input at the same steps gives the same candies.
//
// Every line is flushed as it is written: the Back key ends the process from
// inside a step, and a bug report needs the input up to the very end.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "engine/Director.h"
#include "engine/Geometry.h"
#include "platform/Options.h"

class Recorder {
public:
    static Recorder& instance();

    // Starts a recording for a run with these options on a screen of this
    // size. False (after a message on stderr) when the file can't be written.
    bool open(const std::string& path, const Options& options, engine::Size screen);
    // Writes the steps still counted and closes the file.
    void close();
    bool isOn() const { return file_ != nullptr; }
    // A line could not be written: the recording stopped (said on stderr),
    // and the run must end with status 1.
    bool lost() const { return lost_; }

    // One step of the game has run.
    void stepped() {
        if (file_) ++steps_;
    }
    void touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel);
    void key(int keyCode);
    void background();
    void foreground();
    void autoplay(bool on);
    void sound(bool on);
    void resize(engine::Size screen);

    // A coordinate as the script reads it back to the same float: plain
    // decimals, never an exponent.
    static std::string coordinate(float value);

private:
    Recorder() = default;
    ~Recorder();
    // The steps counted since the last line, as one "frames" line.
    void writeSteps();
    void line(std::string_view text);
    // Whether what was written reached the file.
    bool flushed();
    // Says so once and stops the recording; the run goes on, to status 1.
    void failed();

    std::FILE* file_ = nullptr;
    std::string path_;
    bool lost_ = false;
    std::uint64_t steps_ = 0;  // since the last line
};
