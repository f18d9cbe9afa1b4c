#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Scene.h"

class MainPlayScene : public engine::Layer {
public:
    // A new scene holding one MainPlayScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();
};
