#include "play/GamePlayScene.h"

// Placeholder until the play field is built: an empty layer.
std::unique_ptr<engine::Scene> GamePlayScene::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<GamePlayScene>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
