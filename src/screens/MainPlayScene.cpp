#include "screens/MainPlayScene.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> MainPlayScene::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<MainPlayScene>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
