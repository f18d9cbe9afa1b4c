#include "platform/native/WindowRunner.h"

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/GameSounds.h"
#include "app/Screen.h"
#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/FirstFramePictures.h"
#include "engine/KeyCode.h"
#include "engine/Log.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "platform/CommandLine.h"
#include "platform/native/DriverPreload.h"
#include "platform/native/FrameStats.h"
#include "platform/GameInput.h"
#include "platform/native/SdlInput.h"
#include "platform/native/SdlWindow.h"
#include "platform/Session.h"
#include "platform/Snapshot.h"
#include "platform/StepAccumulator.h"

// Hidden switches for tests and measurements, read from the environment:
//   HUEMUNCH_FRAME_STATS=1        print the time per frame at the end (stderr),
//                                 and when the first frame was presented
//                                 (the monotonic clock, for start-up
//                                 benchmarks)
//   HUEMUNCH_WINDOW_SHOT=FILE     write the first drawn frame as a BMP file
//   HUEMUNCH_WINDOW_SNAPSHOTS=FILE  a snapshot line after the first frame,
//                                 after the step that follows each touch
//                                 beginning, ending or being cancelled, each
//                                 resize and each trip to the background and
//                                 back, and after the step that opens a new
//                                 screen

namespace {

using engine::Director;

// A closed window queues Back, and the screen's Back-key rule ends the
// process. Should a screen not end it, the window still closes after this.
constexpr int kStepsToHonourClose = 60;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Kept until the process ends: the Back key ends it from inside a step, so
// the summary is printed by an exit handler.
struct FrameReport {
    FrameStats stats;
    FrameStats steps;      // each step on its own, in milliseconds
    FrameStats intervals;  // from one present's return to the next one's
    std::string renderer;
};

FrameReport& frameReport() {
    static FrameReport report;
    return report;
}

void printFrameReport() {
    const FrameReport& r = frameReport();
    std::fprintf(stderr, "%s\n", r.stats.report(r.renderer).c_str());
    std::fprintf(stderr, "%s\n", r.intervals.intervalReport().c_str());
    const FrameStats::Summary steps = r.steps.summary();
    engine::logLine("%zu steps, each median %.1f us, 99th percentile %.1f us, max %.1f us",
                    steps.frames, 1000.0 * steps.medianMs, 1000.0 * steps.p99Ms, 1000.0 * steps.maxMs);
}

void reportFirstFrame() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "huemunch: first frame presented at %lld ns (monotonic)\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
    std::fflush(stderr);
}

double secondsBetween(Uint64 from, Uint64 to, double frequency) {
    return static_cast<double>(to - from) / frequency;
}

// A snapshot is due after a touch begins, ends or is cancelled, after each
// resize and each trip to the background and back.
class SnapshotCue final : public InputObserver {
public:
    bool due = false;
    void touch(engine::TouchPhase phase, int, engine::Vec2) override {
        if (phase != engine::TouchPhase::Moved) due = true;
    }
    void background() override { due = true; }
    void foreground() override { due = true; }
    void resize(engine::Size) override { due = true; }
};

class WindowGame final : public InputSink {
public:
    WindowGame(SdlWindow& window, engine::View& view, engine::FirstFramePictures& decoded)
        : window_(window), view_(view), input_(*this), renderer_(window.renderer(), view) {
        renderer_.takeDecoded(decoded);
        resized();
        GameInput::instance().addObserver(cue_);
    }
    ~WindowGame() override {
        if (sound_.joinable()) sound_.join();
        GameInput::instance().removeObserver(cue_);
    }

    int run() {
        const std::string shotPath = environment("HUEMUNCH_WINDOW_SHOT");
        snapshotPath_ = environment("HUEMUNCH_WINDOW_SNAPSHOTS");
        const bool measure = !environment("HUEMUNCH_FRAME_STATS").empty();
        if (measure) {
            frameReport().renderer = window_.rendererName();
            std::atexit(printFrameReport);
        }

        Director& director = Director::instance();
        shownScene_ = director.runningScene();
        StepAccumulator clock(Director::kStep, StepAccumulator::kMaxStepsPerFrame);
        const double frequency = static_cast<double>(SDL_GetPerformanceFrequency());
        Uint64 last = SDL_GetPerformanceCounter();
        Uint64 lastPresent = 0;
        bool drawnOnce = false;
        // Whether the loop sleeps until the next step itself: when present
        // doesn't wait for the display (the software renderer, or a display
        // that ignores vsync), drawing without a step in between would only
        // show the same picture again.
        bool paced = !window_.presentWaits();

        while (!director.isEnding()) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) input_.handle(event);
            pumpScores();

            const Uint64 frameStart = SDL_GetPerformanceCounter();
            const int steps = clock.advance(secondsBetween(last, frameStart, frequency));
            last = frameStart;
            if (steps > 0) soundReady();
            for (int i = 0; i < steps && !director.isEnding(); ++i) {
                const Uint64 stepStart = measure ? SDL_GetPerformanceCounter() : 0;
                const bool snapshotAfter = stepOnce();
                if (measure)
                    frameReport().steps.add(
                        1000.0 * secondsBetween(stepStart, SDL_GetPerformanceCounter(), frequency));
                afterStep(snapshotAfter);
            }
            if (director.isEnding() || closeDeadlinePassed()) break;

            const bool draw = director.isAnimating() && (!paced || steps > 0 || !drawnOnce);
            if (draw) {
                renderer_.drawScene(director.runningScene());
                if (measure)
                    frameReport().stats.add(
                        1000.0 * secondsBetween(frameStart, SDL_GetPerformanceCounter(), frequency));
                if (!drawnOnce && !shotPath.empty()) window_.saveBackBuffer(shotPath);
                SDL_RenderPresent(window_.renderer());
                if (measure) {
                    const Uint64 presented = SDL_GetPerformanceCounter();
                    if (lastPresent != 0)
                        frameReport().intervals.add(
                            1000.0 * secondsBetween(lastPresent, presented, frequency));
                    lastPresent = presented;
                }
                if (!drawnOnce) {
                    drawnOnce = true;
                    startSound();
                    if (measure) reportFirstFrame();
                    if (!snapshotPath_.empty()) writeSnapshot();
                }
            }
            const double frameTime = secondsBetween(frameStart, SDL_GetPerformanceCounter(), frequency);
            if (draw && window_.presentWaits() && !paced) paced = frameTime < 0.002;
            if (!draw || paced) {
                const double wait = clock.untilNextStep() - frameTime;
                if (wait > 0.0) SDL_Delay(static_cast<Uint32>(std::ceil(wait * 1000.0)));
            }
        }
        finishRecording();
        return 0;
    }

    // --- InputSink: the window's input goes to the game's one door ------------
    void touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel) override {
        GameInput::instance().touch(phase, id, screenPixel);
    }
    void keyDown(int key) override { GameInput::instance().keyDown(key); }
    void keyUp(int key) override { GameInput::instance().keyUp(key); }
    void enterBackground() override { GameInput::instance().background(); }
    void enterForeground() override { GameInput::instance().foreground(); }
    void resized() override {
        int ww = 0, wh = 0, dw = 0, dh = 0;
        window_.windowSize(ww, wh);
        window_.drawableSize(dw, dh);
        input_.setSizes(ww, wh, dw, dh);
        // The resource folder stays the one start-up chose for the first
        // frame; only the frame and the fit of the design area to it change.
        if (dw > 0 && dh > 0)
            GameInput::instance().resize({static_cast<float>(dw), static_cast<float>(dh)});
    }
    void closeRequested() override {
        GameInput::instance().key(engine::KeyCode::Back);
        if (closeStepsLeft_ < 0) closeStepsLeft_ = kStepsToHonourClose;
    }
private:
    // The audio device opens (and SDL2_mixer loads) on a thread of its own
    // once the first frame is up: loading it beside the renderer held up
    // the GL driver's loading. A sound starts only in a step, and no step
    // runs before the device is open.
    void startSound() {
        if (soundStarted_) return;
        soundStarted_ = true;
        sound_ = std::thread([] { GameSounds::openDevice(); });
    }
    void soundReady() {
        startSound();
        if (sound_.joinable()) sound_.join();
    }

    bool stepOnce() {
        // The keyboard's finger moves before the step (when play stops or
        // comes back under a held key); the snapshot after this step shows it.
        GameInput::instance().beforeStep();
        bool snapshotAfter = cue_.due;
        cue_.due = false;
        stepGame();
        // A screen that opens by itself (the end of a game) is seen too. The
        // old scene still lives when its successor is made, so a new one
        // never has the old one's address.
        const engine::Scene* running = Director::instance().runningScene();
        if (running != shownScene_) {
            shownScene_ = running;
            snapshotAfter = true;
        }
        if (closeStepsLeft_ > 0) --closeStepsLeft_;
        return snapshotAfter;
    }
    void afterStep(bool snapshotAfter) {
        if (snapshotAfter && !snapshotPath_.empty()) writeSnapshot();
    }
    bool closeDeadlinePassed() const { return closeStepsLeft_ == 0; }
    void writeSnapshot();

    SdlWindow& window_;
    engine::View& view_;
    SdlInput input_;
    engine::Renderer renderer_;
    std::string snapshotPath_;
    struct CloseFile {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, CloseFile> snapshots_;
    SnapshotCue cue_;
    std::thread sound_;
    bool soundStarted_ = false;
    const engine::Scene* shownScene_ = nullptr;  // the running scene after the last step
    int closeStepsLeft_ = -1;
};

void WindowGame::writeSnapshot() {
    if (!snapshots_) {
        snapshots_.reset(std::fopen(snapshotPath_.c_str(), "w"));
        if (!snapshots_) {
            engine::logLine("can't write snapshots to %s", snapshotPath_.c_str());
            snapshotPath_.clear();
            return;
        }
    }
    // Flushed at once: the Back key ends the process from inside a step.
    std::fprintf(snapshots_.get(), "%s\n", Snapshot::capture().c_str());
    std::fflush(snapshots_.get());
}

// SDL's video for as long as the window runs.
struct SdlVideo {
    bool events = false;
    bool ok = false;
    std::unique_ptr<DriverPreload> driver;
    SdlVideo() {
        skipComposeTable();
        onlyRealDisplays();
        // SDL's events first: their start (the session bus, its library
        // looked up function by function) would wait on the dynamic
        // linker while the driver loads. Then the GL driver loads beside
        // the display's connection, the window and the game's own start,
        // and SDL finds it loaded when it makes the renderer.
        events = SDL_Init(SDL_INIT_EVENTS) == 0;
        driver = std::make_unique<DriverPreload>();
        ok = events && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    ~SdlVideo() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        if (events) SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
    // On X11, SDL opens an input method for typed text, and X then reads
    // and parses the locale's whole table of compose sequences (thousands of
    // lines, 10 ms of start-up). The game takes keys and touches, never
    // typed text, so it gives X an empty table, unless the player named one
    // of their own. Before any thread starts: changing the environment
    // races with threads reading it.
    static void skipComposeTable() { setenv("XCOMPOSEFILE", "/dev/null", 0); }
    // Left to itself SDL falls back to drivers that draw into memory, and the
    // game would play on unseen. Unless SDL_VIDEODRIVER asks for one, try
    // only the drivers that show something.
    static void onlyRealDisplays() {
        if (!environment("SDL_VIDEODRIVER").empty()) return;
        std::string list;
        for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
            const std::string name = SDL_GetVideoDriver(i) ? SDL_GetVideoDriver(i) : "";
            if (name.empty() || name == "offscreen" || name == "dummy" || name == "evdev") continue;
            if (name == "wayland" && !waylandReachable()) continue;
            if (!list.empty()) list += ',';
            list += name;
        }
        if (!list.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, list.c_str());
    }
    // Whether libwayland could look for a compositor at all: a display named
    // by an absolute path or a socket handed over, or else the runtime folder
    // it names displays in. Without them it writes "XDG_RUNTIME_DIR is
    // invalid" on stderr ahead of the game's own line about the display, so
    // the game doesn't ask it to.
    static bool waylandReachable() {
        if (!environment("WAYLAND_SOCKET").empty() || environment("WAYLAND_DISPLAY").rfind('/', 0) == 0) return true;
        return environment("XDG_RUNTIME_DIR").rfind('/', 0) == 0;
    }
};

int toWindowCoordinate(float v) {
    if (!std::isfinite(v) || v < 1.0f) return 1;
    constexpr int most = CommandLine::kMaxFrameSide;
    return v > static_cast<float>(most) ? most : static_cast<int>(std::lround(v));
}

}  // namespace

int runWindowed(const Options& options) {
    SdlVideo video;
    if (!video.ok) {
        engine::logLine("no display (%s); use --headless to run without one", SDL_GetError());
        return 1;
    }
    auto window = SdlWindow::open("Hue Munch", toWindowCoordinate(options.frame.width),
                                  toWindowCoordinate(options.frame.height));
    if (!window) return 1;

    // The window is the engine's view, so start-up finds one and fits the
    // design area and picks the pictures for this frame.
    int dw = 0, dh = 0;
    window->drawableSize(dw, dh);
    Director& director = Director::instance();
    director.setView(std::make_unique<engine::View>(
        "Hue Munch", engine::Size{static_cast<float>(dw), static_cast<float>(dh)}));
    GameSounds::setDeviceOpensLater(true);
    if (!startGame(options)) return 1;
    engine::View* view = director.view();
    if (!view) {
        engine::logLine("the game started without a view");
        return 1;
    }
    // The first screen's pictures decode while SDL makes the renderer; until
    // the two meet nothing else touches the pictures.
    engine::FirstFramePictures firstFrame(
        engine::Renderer::picturesDrawn(director.runningScene(), *view));
    std::thread decoding([&firstFrame] { firstFrame.decode(); });
    const bool drawing = window->createRenderer();
    decoding.join();
    if (!drawing) return 1;
    WindowGame game(*window, *view, firstFrame);
    return game.run();
}
