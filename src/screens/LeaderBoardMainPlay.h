#pragma once
#include <memory>

#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The leaderboard picker: looks like the score picker, but there is no
// leaderboard service yet, so its buttons lead nowhere.
class LeaderBoardMainPlay : public engine::Layer {
public:
    // A new scene holding one LeaderBoardMainPlay; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~LeaderBoardMainPlay() override = default;
    bool init() override;
    void onKeyReleased(int keyCode) override;

    void quickBtnCallback(engine::Node* sender);
    void classicBtnCallback(engine::Node* sender);
    void casualBtnCallback(engine::Node* sender);
};
