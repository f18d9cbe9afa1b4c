#include "screens/ShowAd.h"

// Placeholder until the screen is built: an empty layer.
std::unique_ptr<engine::Scene> ShowAd::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<ShowAd>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
