#include "screens/FirstScreen.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> FirstScreen::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<FirstScreen>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
