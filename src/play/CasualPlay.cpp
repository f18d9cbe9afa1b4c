#include "play/CasualPlay.h"

// Placeholder until the play field is built: an empty layer.
std::unique_ptr<engine::Scene> CasualPlay::createScene() {
    auto scene = engine::Scene::create();
    auto layer = engine::Layer::create<CasualPlay>();
    if (!layer) return nullptr;
    scene->addChild(std::move(layer));
    return scene;
}
