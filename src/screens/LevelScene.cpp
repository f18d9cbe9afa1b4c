#include "screens/LevelScene.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> LevelScene::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<LevelScene>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
