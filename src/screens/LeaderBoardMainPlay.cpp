#include "screens/LeaderBoardMainPlay.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> LeaderBoardMainPlay::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<LeaderBoardMainPlay>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
