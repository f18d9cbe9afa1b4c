// Costs of pictures, text and drawing: what a sprite and a label cost to make
// (headless runs make thousands and never draw), and one drawn frame of the
// Quick Run play field with the software renderer at three screen sizes.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "play/GamePlayScene.h"

namespace {

void setUp(engine::Size frame) {
    auto& director = engine::Director::instance();
    director.reset();
    auto view = std::make_unique<engine::View>("bench", frame);
    view->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::NoBorder);
    director.setView(std::move(view));
    const bool hd2 = frame.height > 1024;
    director.setContentScaleFactor(hd2 ? 6.4f : 3.2f);
    auto& resources = engine::Resources::instance();
    resources.clear();
    resources.setRootDirectory(HUEMUNCH_BUILD_RESOURCES);
    resources.setSearchPaths({hd2 ? "hd2" : "hd1"});
    engine::Store::instance().open(":memory:");
    GameState::getInstance()->reset();
    GameState::getInstance()->setLevel(1);
}

void spriteCreate(benchmark::State& state) {
    setUp({960, 640});
    const std::string names[] = {"candy-1.png", "candy-2.png", "candy-3.png"};
    int i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(engine::Sprite::create(names[i++ % 3]));
}
BENCHMARK(spriteCreate);

void labelSetText(benchmark::State& state) {
    setUp({960, 640});
    auto label = engine::Label::create("Score : 0", "Arial", 12);
    int score = 0;
    for (auto _ : state) label->setText("Score : " + std::to_string(++score));
}
BENCHMARK(labelSetText);

void boxedLabelCreate(benchmark::State& state) {
    setUp({960, 640});
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::Label::create(
            "Catch 40 Candies to complete Next Level!", "Helvetica", 12, {130, 200}));
}
BENCHMARK(boxedLabelCreate);

// One frame of the play field after a few seconds of play, in a software
// renderer of the frame's size: pictures already on textures, labels
// already rasterised, as in a steady game.
void drawPlayField(benchmark::State& state) {
    const engine::Size frame{float(state.range(0)), float(state.range(1))};
    std::ostringstream sink;
    std::streambuf* out = std::cout.rdbuf(sink.rdbuf());
    setUp(frame);
    auto& director = engine::Director::instance();
    director.runWithScene(GamePlayScene::createScene());
    for (int i = 0; i < 300; ++i) director.step();

    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, int(frame.width), int(frame.height), 32,
                                                         SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(target);
    {
        engine::Renderer renderer(sdl, *director.view());
        renderer.drawScene(director.runningScene());
        for (auto _ : state) {
            renderer.drawScene(director.runningScene());
            SDL_RenderFlush(sdl);
        }
    }
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(target);
    director.reset();
    std::cout.rdbuf(out);
}
BENCHMARK(drawPlayField)
    ->Args({960, 640})
    ->Args({1280, 720})
    ->Args({720, 1280})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
