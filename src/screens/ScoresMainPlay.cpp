#include "screens/ScoresMainPlay.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> ScoresMainPlay::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<ScoresMainPlay>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
