#pragma once
// A bare engine for tests of the engine itself: a fresh director with a
// 480 x 320 view (scale 1, so frame pixels and window units agree up to the
// flip of y), a running empty scene, and process exits turned into
// engine::ProcessExit.
#include <gtest/gtest.h>

#include <memory>

#include "engine/Director.h"
#include "engine/Process.h"
#include "engine/Scene.h"
#include "engine/View.h"

namespace testing_support {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& director = engine::Director::instance();
        director.reset();
        auto view = std::make_unique<engine::View>("engine test", engine::Size{480, 320});
        view->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::NoBorder);
        director.setView(std::move(view));
        engine::setExitHook([](int) {});
        director.runWithScene(engine::Scene::create());
    }
    void TearDown() override {
        engine::Director::instance().reset();
        engine::setExitHook(nullptr);
    }

    static engine::Director& director() { return engine::Director::instance(); }
    static engine::Scene& scene() { return *engine::Director::instance().runningScene(); }
    static void step(int n = 1) {
        for (int i = 0; i < n; ++i) engine::Director::instance().step();
    }
    static int stepNow() { return static_cast<int>(engine::Director::instance().stepCount()); }
};

}  // namespace testing_support
