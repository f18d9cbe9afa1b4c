// Start-up to the first rendered frame, headless: the store, the display
// set-up, the main menu built and run, one step, and the frame drawn and
// written as PNG. Goals: under 100 ms (under 60 ms at 2048x1536), and under
// 40 MB of peak memory. Then the audio buffer, which is what the game adds
// between a catch and its sound.
//
// The first start of a process (nothing cached: fonts, pictures, SDL's
// renderer) is measured in a fresh child process per frame and printed with
// its peak memory; the benchmarks then repeat start-up in one process with the
// pictures forgotten each time (the fonts and SDL stay warm).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "engine/Director.h"
#include "engine/FontLibrary.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/SoundPlayer.h"
#include "engine/View.h"
#include "platform/Options.h"
#include "platform/Session.h"

namespace {

const char* const kShot = "/tmp/huemunch-startup-bench.png";

// Start-up writes its diagnostic line on stdout; the benchmark's own report
// goes there too, so the game's lines are sent away while it runs.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Back to a process that has not started: no scene, no view, no pictures.
void forgetStart() {
    auto& director = engine::Director::instance();
    director.reset();
    director.setView(nullptr);
    engine::Resources::instance().clear();
}

bool startToFirstFrame(engine::Size frame) {
    Options options;
    options.headless = true;
    options.frame = frame;
    options.store = ":memory:";
    options.resources = HUEMUNCH_BUILD_RESOURCES;
    if (!startGame(options)) return false;
    stepGame();
    auto& director = engine::Director::instance();
    return engine::Renderer::renderToPng(director.runningScene(), *director.view(), kShot);
}

void BM_StartToFirstFrame(benchmark::State& state) {
    const engine::Size frame{static_cast<float>(state.range(0)), static_cast<float>(state.range(1))};
    QuietStdout quiet;
    for (auto _ : state) {
        state.PauseTiming();
        forgetStart();
        state.ResumeTiming();
        if (!startToFirstFrame(frame)) {
            state.SkipWithError("start-up failed");
            break;
        }
    }
}
BENCHMARK(BM_StartToFirstFrame)
    ->Args({960, 640})
    ->Args({720, 1280})
    ->Args({320, 480})
    ->Unit(benchmark::kMillisecond);

// One start in a fresh process, as a player's phone would see it: nothing
// cached and the memory figure its own. Returns false when it could not run.
bool coldStart(engine::Size frame, double& ms, double& peakMb) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    // Or the child would print what is still buffered a second time.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        close(fds[0]);
        double result[2] = {-1, -1};
        {
            QuietStdout quiet;
            const auto begin = std::chrono::steady_clock::now();
            const bool ok = startToFirstFrame(frame);
            const auto end = std::chrono::steady_clock::now();
            if (ok) result[0] = std::chrono::duration<double, std::milli>(end - begin).count();
            result[1] = peakMegabytes();
        }
        const ssize_t written = write(fds[1], result, sizeof result);
        _exit(written == static_cast<ssize_t>(sizeof result) ? 0 : 1);
    }
    close(fds[1]);
    double result[2] = {-1, -1};
    const ssize_t got = read(fds[0], result, sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ms = result[0];
    peakMb = result[1];
    return got == static_cast<ssize_t>(sizeof result) && result[0] >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    bool allOk = true;
    std::printf("first start to first frame, each in a fresh process (goals: 100 ms, 40 MB)\n");
    // Each start is a fork of this process, which the dynamic linker has
    // already been through: the font library too, as a start's own exec
    // would have loaded it, so that each child's time is the game's own.
    engine::FontLibrary::loadLibrary();
    // Phones, then a desktop and a tablet: the biggest pictures (hd2) at the
    // most pixels.
    for (const engine::Size frame : {engine::Size{320, 480}, engine::Size{960, 640},
                                     engine::Size{1280, 720}, engine::Size{720, 1280},
                                     engine::Size{1920, 1080}, engine::Size{2048, 1536}}) {
        double ms = 0, peak = 0;
        if (!coldStart(frame, ms, peak)) {
            std::printf("  %4.0fx%-4.0f  FAILED\n", frame.width, frame.height);
            allOk = false;
            continue;
        }
        std::printf("  %4.0fx%-4.0f  %7.1f ms%s  %6.1f MB%s\n", frame.width, frame.height, ms,
                    ms < 100 ? "" : " (over)", peak, peak < 40 ? "" : " (over)");
    }
    // What the game adds between a catch and its sound: one device buffer
    // (SDL's dummy driver here, unless SDL_AUDIODRIVER names another).
    if (!std::getenv("SDL_AUDIODRIVER")) setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto& sound = engine::SoundPlayer::instance();
    if (sound.openDevice({})) {
        std::printf("catch to sound: a buffer of %d frames, %.1f ms (goal: 12 ms)\n",
                    engine::SoundPlayer::kBufferFrames, sound.bufferMilliseconds());
        sound.closeDevice();
    }
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return allOk ? 0 : 1;
}
