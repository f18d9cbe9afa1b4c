#include "platform/Recorder.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"
#include "engine/Process.h"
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

// Why the last write failed; errno is cleared before each flush.
const char* writeError() { return errno ? std::strerror(errno) : "write error"; }

std::string sizeText(engine::Size screen) {
    return std::to_string(static_cast<int>(screen.width)) + "x" +
           std::to_string(static_cast<int>(screen.height));
}

}  // namespace

Recorder& Recorder::instance() {
    static Recorder recorder;
    return recorder;
}

Recorder::~Recorder() { close(); }

bool Recorder::open(const std::string& path, const Options& options, engine::Size screen) {
    close();
    lost_ = false;
    path_ = path;
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        engine::logLine("can't record to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    steps_ = 0;
    // The header makes the file replay on its own: the rules, the screen, the
    // start options and the store as this run found them.
    std::fprintf(file_, "# %s, a recorded game\n# replay: huemunch --headless --script FILE\n%s",
                 CommandLine::versionLine().c_str(), RecordingHeader::text(options, screen).c_str());
    // A file that takes not even the header (a full disk) stops the run
    // before it starts, as one that can't be made does.
    if (!flushed()) {
        engine::logLine("can't record to %s: %s", path.c_str(), writeError());
        std::fclose(file_);
        file_ = nullptr;
        return false;
    }
    if (options.autoplay) autoplay(true);
    return true;
}

void Recorder::close() {
    if (!file_) return;
    writeSteps();
    if (!flushed()) return failed();
    if (std::fclose(file_) != 0) {
        file_ = nullptr;
        return failed();
    }
    file_ = nullptr;
}

bool Recorder::flushed() {
    errno = 0;
    return std::fflush(file_) == 0 && !std::ferror(file_);
}

// Said once, and the recording stops: a file missing a line would replay to
// another end. The run goes on, and its exit status tells.
void Recorder::failed() {
    engine::logLine("can't record to %s: %s; the recording stops there", path_.c_str(), writeError());
    if (file_) std::fclose(file_);
    file_ = nullptr;
    lost_ = true;
    engine::raiseExitStatus(1);
}

void Recorder::writeSteps() {
    if (steps_ > 0) std::fprintf(file_, "frames %llu\n", static_cast<unsigned long long>(steps_));
    steps_ = 0;
}

void Recorder::line(std::string_view text) {
    if (!file_) return;
    writeSteps();
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fputc('\n', file_);
    if (!flushed()) failed();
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
    if (!file_) return;
    line(std::string(phaseCommand(phase)) + " " + std::to_string(id) + " " +
         coordinate(screenPixel.x) + " " + coordinate(screenPixel.y));
}

void Recorder::key(int keyCode) {
    const std::string_view name = Script::keyNameFor(keyCode);
    if (!file_ || name.empty()) return;
    line("key " + std::string(name));
}

void Recorder::background() { line("background"); }
void Recorder::foreground() { line("foreground"); }
void Recorder::autoplay(bool on) { line(on ? "autoplay on" : "autoplay off"); }
void Recorder::sound(bool on) { line(on ? "sound on" : "sound off"); }
void Recorder::resize(engine::Size screen) {
    if (file_) line("resize " + sizeText(screen));
}
