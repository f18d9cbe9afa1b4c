/*
 * Drives the engine's one shared director from tests. setUpGame puts director, resources, store
 * and game state into a known start, and tearDownGame resets the director and closes the store.
 * Touches are only queued, so they take effect when steps runs the director. tapButton ties this
 * together: it searches the running scene's tree for a picture and taps where that button stands.
 */
#include "GameFixture.h"

#include <cmath>

#include "app/AdmobHelper.h"
#include "app/GameState.h"
#include "engine/Process.h"
#include "engine/Resources.h"
#include "engine/Store.h"
#include "engine/View.h"

namespace testing_support {

void setUpGame(engine::Size frame) {
    auto& director = engine::Director::instance();
    director.reset();
    auto view = std::make_unique<engine::View>("test", frame);
    view->setDesignResolutionSize(480, 320, engine::ResolutionPolicy::NoBorder);
    director.setView(std::move(view));
    // These strict comparisons must match the ones for the scale below, so that pictures and scale
    // belong together: the default 640-high frame gets hd1 and 3.2, while exactly 480 stays with
    // sd and 1.5.
    const char* folder = frame.height > 1024 ? "hd2" : frame.height > 480 ? "hd1" : "sd";
    director.setContentScaleFactor(frame.height > 1024 ? 6.4f : frame.height > 480 ? 3.2f : 1.5f);
    auto& resources = engine::Resources::instance();
    resources.clear();
    resources.setRootDirectory(HUEMUNCH_BUILD_RESOURCES);
    resources.setSearchPaths({folder});
    engine::Store::instance().open(":memory:");
    GameState::getInstance()->reset();
    AdmobHelper::isAdShowing = true;  // as at start
    engine::setExitHook([](int) {});
}

void tearDownGame() {
    engine::Director::instance().reset();
    AdmobHelper::isAdShowing = true;
    engine::Store::instance().close();
    engine::setExitHook(nullptr);
}

void runScene(std::unique_ptr<engine::Scene> scene) {
    engine::Director::instance().runWithScene(std::move(scene));
}

void steps(int n) {
    for (int i = 0; i < n; ++i) engine::Director::instance().step();
}

// Rounding keeps a product just under a whole number from losing a step: 0.25 s gives 15 steps,
// but 0.005 s comes to 0.3 and gives none.
void seconds(double s) { steps(static_cast<int>(std::lround(s * 60.0))); }

void touchDown(float x, float y, int id) {
    engine::Director::instance().queueTouchInWindow(engine::TouchPhase::Began, id, {x, y});
}
void touchMove(float x, float y, int id) {
    engine::Director::instance().queueTouchInWindow(engine::TouchPhase::Moved, id, {x, y});
}
void touchUp(float x, float y, int id) {
    engine::Director::instance().queueTouchInWindow(engine::TouchPhase::Ended, id, {x, y});
}
void tap(float x, float y) {
    touchDown(x, y);
    steps(1);
    touchUp(x, y);
    steps(1);
}

static void collect(engine::Node* node, std::vector<engine::Node*>& out) {
    out.push_back(node);
    for (auto* child : node->children()) collect(child, out);
}

std::vector<engine::Node*> allNodes() {
    std::vector<engine::Node*> out;
    if (auto* scene = engine::Director::instance().runningScene()) collect(scene, out);
    return out;
}

engine::ImageButton* button(const std::string& picture) {
    for (auto* node : allNodes())
        if (auto* b = dynamic_cast<engine::ImageButton*>(node); b && b->normalPicture() == picture)
            return b;
    return nullptr;
}

void tapButton(const std::string& picture) {
    auto* b = button(picture);
    // The assertion leaves only this function: the tap is skipped, but the calling test runs on.
    ASSERT_NE(b, nullptr) << picture;
    const engine::Vec2 at = b->worldPosition();
    tap(at.x, at.y);
}

}  // namespace testing_support
