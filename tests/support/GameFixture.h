#pragma once
// A game set up as start-up sets it up, without running a first screen:
// a view of the given frame, the 480 x 320 design resolution with the
// no-border policy, the resource folder and content scale for the frame
// height, the build's pictures, a store in memory, a fresh game state, the
// advertisement flag as at start, and process exits turned into
// engine::ProcessExit exceptions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Geometry.h"
#include "engine/ImageButton.h"
#include "engine/Scene.h"

namespace testing_support {

void setUpGame(engine::Size frame = {960, 640});
void tearDownGame();

// Runs the scene and advances n steps (1/60 s each).
void runScene(std::unique_ptr<engine::Scene> scene);
void steps(int n);
void seconds(double s);  // rounds to whole steps

// Touches in window (design) coordinates; each applied by the next step.
void touchDown(float x, float y, int id = 0);
void touchMove(float x, float y, int id = 0);
void touchUp(float x, float y, int id = 0);
void tap(float x, float y);  // down, one step, up, one step

// The running scene's first layer (the screen), cast to T; null if another.
template <class T>
T* screen() {
    auto* scene = engine::Director::instance().runningScene();
    if (!scene) return nullptr;
    for (auto* child : scene->children())
        if (auto* t = dynamic_cast<T*>(child)) return t;
    return nullptr;
}

// Every node of the running scene, depth first in drawing order.
std::vector<engine::Node*> allNodes();

// The running scene's button showing `picture` as its normal picture; null if none.
engine::ImageButton* button(const std::string& picture);
// Taps the centre of that button (fails the test when there is none).
void tapButton(const std::string& picture);

class GameTest : public ::testing::Test {
protected:
    void SetUp() override { setUpGame(); }
    void TearDown() override { tearDownGame(); }
};

}  // namespace testing_support
