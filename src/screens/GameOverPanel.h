#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Scene.h"

class GameOverPanel : public engine::Layer {
public:
    // A new scene holding one GameOverPanel; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();
};
