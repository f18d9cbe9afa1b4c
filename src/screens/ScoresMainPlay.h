#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Scene.h"

class ScoresMainPlay : public engine::Layer {
public:
    // A new scene holding one ScoresMainPlay; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();
};
