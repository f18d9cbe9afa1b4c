#include "screens/QuickRunFirstScreen.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> QuickRunFirstScreen::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<QuickRunFirstScreen>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
