#include "screens/GameOverPanel.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> GameOverPanel::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<GameOverPanel>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
