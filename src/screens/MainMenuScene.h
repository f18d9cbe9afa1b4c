#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The first screen: play and scores in the button column. A touch anywhere
// else asks the host for an advertisement.
class MainMenuScene : public engine::Layer {
public:
    // A new scene holding one MainMenuScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~MainMenuScene() override = default;
    bool init() override;
    void onKeyReleased(int keyCode) override;

    void playBtnCallback(engine::Node* sender);
    void scoreBtnCallback(engine::Node* sender);
    void leaderboardBtnCallback(engine::Node* sender);
};
