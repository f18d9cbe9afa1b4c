#include "screens/MainMenuScene.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> MainMenuScene::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<MainMenuScene>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
