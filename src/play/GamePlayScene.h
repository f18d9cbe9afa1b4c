#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Scene.h"

class GamePlayScene : public engine::Layer {
public:
    // A new scene holding one GamePlayScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();
};
