// The engine's per-step cost, headless: no window, no drawing, simulated time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/Action.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Layer.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/View.h"

#ifndef HUEMUNCH_BUILD_RESOURCES
#define HUEMUNCH_BUILD_RESOURCES ""
#endif

using namespace engine;

namespace {

void setUpEngine() {
    auto& director = Director::instance();
    director.reset();
    auto view = std::make_unique<View>("bench", Size{960, 640});
    view->setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
    director.setView(std::move(view));
    director.setContentScaleFactor(3.2f);
    auto& resources = Resources::instance();
    resources.setRootDirectory(HUEMUNCH_BUILD_RESOURCES);
    resources.setSearchPaths({"hd1"});
}

// Each node moves to a new point and, when it gets there, its call-back
// starts the next move: a thousand sequences alive at every step, with a
// steady trickle of them ending and being replaced.
void startWander(Node* node, int seed) {
    const Vec2 to{static_cast<float>((seed * 37) % 480), static_cast<float>((seed * 91) % 320)};
    const float duration = 0.25f + static_cast<float>(seed % 40) / 40.0f;
    node->runAction(Sequence::create(MoveTo::create(duration, to),
                                     CallFunc::create([seed](Node* n) { startWander(n, seed + 1); })));
}

void BM_StepThousandMovingSprites(benchmark::State& state) {
    setUpEngine();
    auto scene = Scene::create();
    auto* layer = scene->addChild(Layer::create<Layer>());
    for (int i = 0; i < 1000; ++i) {
        auto* sprite = layer->addChild(Sprite::create("candy-" + std::to_string(i % 3 + 1) + ".png"));
        sprite->setPosition(static_cast<float>(i % 480), static_cast<float>(i % 320));
        startWander(sprite, i);
    }
    Director::instance().runWithScene(std::move(scene));
    for (auto _ : state) Director::instance().step();
    state.counters["actions"] = static_cast<double>(layer->childCount());
    Director::instance().reset();
}
BENCHMARK(BM_StepThousandMovingSprites)->Unit(benchmark::kMicrosecond);

// A play field as the game builds one: background, monster, score and
// level labels, icons; a spawn timer dropping a candy every second on a
// 3.4 s fall that ends in a call-back removing it and rewriting the score;
// a level timer every 0.02 s.
class PlayLike : public Layer {
public:
    bool init() override {
        if (!Layer::init()) return false;
        addChild(Sprite::create("pBackground.png"))->setPosition(240, 160);
        monster_ = addChild(Sprite::create("monster-1.png"));
        monster_->setPosition(240, 40);
        for (int i = 0; i < 6; ++i)
            addChild(Sprite::create("candy-" + std::to_string(i % 3 + 1) + ".png"))
                ->setPosition(30 + 40 * static_cast<float>(i), 300);
        score_ = addChild(Label::create("Score : 0", "Arial", 14));
        score_->setPosition(400, 300);
        addChild(Label::create("Level : 1", "Arial", 14))->setPosition(400, 280);
        schedule("spawn", [this](float) { spawn(); }, 1.0f);
        schedule("level", [this](float) { ticks_ += caught_ >= 0; }, 0.02f);
        return true;
    }

    void spawn() {
        auto* candy = addChild(Sprite::create("candy-" + std::to_string(spawned_ % 3 + 1) + ".png"));
        candy->setPosition(60 + 120 * static_cast<float>(spawned_ % 4), 340);
        ++spawned_;
        candy->runAction(Sequence::create(MoveTo::create(3.4f, monster_->position()),
                                          CallFunc::create([this](Node* n) { arrived(n); })));
    }

    void arrived(Node* candy) {
        score_->setText("Score : " + std::to_string(++caught_));
        removeChild(candy);
    }

    Sprite* monster_ = nullptr;
    Label* score_ = nullptr;
    int spawned_ = 0;
    int caught_ = 0;
    long ticks_ = 0;
};

void BM_TenMinutesOfPlay(benchmark::State& state) {
    setUpEngine();
    int caught = 0;
    for (auto _ : state) {
        auto scene = Scene::create();
        auto* play = scene->addChild(Layer::create<PlayLike>());
        Director::instance().runWithScene(std::move(scene));
        for (int i = 0; i < 36000; ++i) Director::instance().step();
        caught = play->caught_;
        Director::instance().reset();
    }
    state.counters["caught"] = caught;
}
BENCHMARK(BM_TenMinutesOfPlay)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
