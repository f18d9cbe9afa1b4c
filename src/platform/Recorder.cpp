#include "platform/Recorder.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "engine/Log.h"
#include "platform/CommandLine.h"
#include "platform/RecordingHeader.h"
#include "platform/Script.h"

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
    std::string header = RecordingHeader::text(options, screen);
    if (!header.empty() && header.back() == '\n') header.pop_back();
    sink_.write(header);
    if (options.autoplay) autoplay(true);
}

void Recorder::flush() {
    if (steps_ > 0) sink_.write("frames " + std::to_string(steps_));
    steps_ = 0;
}

void Recorder::line(std::string_view text) {
    flush();
    sink_.write(text);
}

std::string Recorder::coordinate(float value) {
    if (!std::isfinite(value)) return "0";
    // The fewest decimals that read back as the same float: whole pixels
    // stay whole, and a script never sees an exponent.
    char text[64];
    for (int decimals = 0; decimals <= 12; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    const std::string out = text;
    return out == "-0" ? "0" : out;
}

void Recorder::touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel) {
    line(std::string(phaseCommand(phase)) + " " + std::to_string(id) + " " +
         coordinate(screenPixel.x) + " " + coordinate(screenPixel.y));
}

void Recorder::key(int keyCode) {
    const std::string_view name = Script::keyNameFor(keyCode);
    if (!name.empty()) line("key " + std::string(name));
}

void Recorder::resize(engine::Size screen) { line("resize " + sizeText(screen)); }
