/*
 * Turns input events into script lines for a sink. Steps are only counted as they pass; the next
 * event's line goes through line(), which writes that count first, so each input replays at the
 * step it came at. A start() must come before the events, and a last flush() after them, or the
 * steps since the last input are missing from the recording.
 */
#include "platform/Recorder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Log.h"
#include "platform/CommandLine.h"
#include "platform/StartHeader.h"
#include "replay/Script.h"

namespace {

const char* phaseCommand(engine::TouchPhase phase) {
    switch (phase) {
        case engine::TouchPhase::Began: return "down";
        case engine::TouchPhase::Moved: return "move";
        case engine::TouchPhase::Ended: return "up";
        case engine::TouchPhase::Cancelled: return "cancel";
    }
    return "cancel";
}

// Whole pixels: the casts drop any fraction, so 960 by 640 gives "960x640".
std::string sizeText(engine::Size screen) {
    return std::to_string(static_cast<int>(screen.width)) + "x" +
           std::to_string(static_cast<int>(screen.height));
}

}  // namespace

void Recorder::start(const Options& options, engine::Size screen) {
    steps_ = 0;
    // The header makes the recording replay on its own: the rules, the
    // screen, the start options and the store as this run found them.
    sink_.write("# " + CommandLine::versionLine() + ", a recorded game");
    sink_.write("# replay: huemunch --headless --script FILE");
    std::string header = StartHeader::ofRun(options, screen).text();
    // The sink ends what it is given with a newline, so the header's own last one would leave a
    // blank line. Those between its lines stay.
    if (!header.empty() && header.back() == '\n') header.pop_back();
    sink_.write(header);
    if (options.autoplay) autoplay(true);
}

void Recorder::start(const RecordingHeader& header) {
    steps_ = 0;
    sink_.write("# " + CommandLine::versionLine() + ", a recorded game");
    std::string text = header.text();
    if (!text.empty() && text.back() == '\n') text.pop_back();
    sink_.write(text);
}

void Recorder::flush() {
    // After three steps a key writes "frames 3", then its own line; a second input in the same
    // step finds 0 and follows directly.
    if (steps_ > 0) sink_.write("frames " + std::to_string(steps_));
    steps_ = 0;
}

void Recorder::line(std::string_view text) {
    flush();
    sink_.write(text);
}


void Recorder::touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel) {
    line(std::string(phaseCommand(phase)) + " " + std::to_string(id) + " " +
         Script::coordinate(screenPixel.x) + " " + Script::coordinate(screenPixel.y));
}

void Recorder::key(int keyCode) {
    const std::string_view name = Script::keyNameFor(keyCode);
    // A key without a script name writes nothing and leaves the step count running on to the next
    // line.
    if (!name.empty()) line("key " + std::string(name));
}

void Recorder::resize(engine::Size screen) { line("resize " + sizeText(screen)); }

void Recorder::safeInsets(engine::Insets insets) {
    line("safe-area " + Script::coordinate(insets.left) + " " + Script::coordinate(insets.top) + " " +
         Script::coordinate(insets.right) + " " + Script::coordinate(insets.bottom));
}
