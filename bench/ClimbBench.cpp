// The whole autoplayed Quick Run climb from level 1 to the endless level 20,
// headless and without drawing: how many times faster than real time the
// game's own logic runs (the goal is well over 2,000).
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>

#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Resources.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "play/Autoplay.h"
#include "play/GamePlayScene.h"

namespace {

void setUp() {
    auto& director = engine::Director::instance();
    director.reset();
    auto view = std::make_unique<engine::View>("bench", engine::Size{960, 640});
    view->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::NoBorder);
    director.setView(std::move(view));
    director.setContentScaleFactor(3.2f);
    auto& resources = engine::Resources::instance();
    resources.clear();
    resources.setRootDirectory(HUEMUNCH_BUILD_RESOURCES);
    resources.setSearchPaths({"hd1"});
    engine::Store::instance().open(":memory:");
    GameState::getInstance()->reset();
    GameState::getInstance()->setLevel(1);
}

void climb(benchmark::State& state) {
    std::ostringstream sink;  // the run's diagnostic lines
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
    auto& director = engine::Director::instance();
    auto& autoplay = Autoplay::instance();
    double played = 0;
    int level = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setUp();
        director.runWithScene(GamePlayScene::createScene());
        auto* field = dynamic_cast<GamePlayScene*>(director.runningScene()->children().front());
        autoplay.setEnabled(true);
        state.ResumeTiming();

        std::uint64_t steps = 0;
        while (field && !(field->level == 20 && !field->popup) && steps < 3'000'000) {
            autoplay.beforeStep();
            director.step();
            ++steps;
        }
        played += static_cast<double>(steps) * engine::Director::kStep;
        level = field ? field->level : 0;

        state.PauseTiming();
        autoplay.setEnabled(false);
        director.reset();
        state.ResumeTiming();
    }
    std::cout.rdbuf(out);
    if (level != 20) state.SkipWithError("the climb did not reach level 20");
    state.counters["levelReached"] = level;
    state.counters["playedMinutes"] =
        benchmark::Counter(played / 60, benchmark::Counter::kAvgIterations);
    // Simulated seconds per wall second, that is times real time.
    state.counters["timesRealTime"] = benchmark::Counter(played, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK(climb)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_MAIN();
