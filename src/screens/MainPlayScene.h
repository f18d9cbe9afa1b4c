#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// Mode selection: Quick Run, Classic and Casual, each opening the screen
// with which its mode begins.
class MainPlayScene : public engine::Layer {
public:
    // A new scene holding one MainPlayScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~MainPlayScene() override = default;
    bool init() override;
    void onKeyReleased(int keyCode) override;

    void quickBtnCallback(engine::Node* sender);
    void classicBtnCallback(engine::Node* sender);
    void casualBtnCallback(engine::Node* sender);
};
