#pragma once
#include <memory>
#include <string_view>

#include "app/Screen.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The first screen: play and scores in the button column. A touch anywhere
// else asks the host for an advertisement.
class MainMenuScene : public Screen {
public:
    static constexpr std::string_view kName = "MainMenuScene";
    std::string_view name() const override { return kName; }

    // A new scene holding one MainMenuScene; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~MainMenuScene() override = default;
    bool init() override;

    void playBtnCallback(engine::Node* sender);
    void scoreBtnCallback(engine::Node* sender);
    void leaderboardBtnCallback(engine::Node* sender);

protected:
    Factory builtAfreshBy() const override { return &createScene; }
};
