#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The score picker: the mode buttons of mode selection, each opening the
// score panel of its mode.
class ScoresMainPlay : public engine::Layer {
public:
    // A new scene holding one ScoresMainPlay; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~ScoresMainPlay() override = default;
    bool init() override;
    void onKeyReleased(int keyCode) override;

    void quickBtnCallback(engine::Node* sender);
    void classicBtnCallback(engine::Node* sender);
    void casualBtnCallback(engine::Node* sender);
};
