#pragma once
#include <memory>
#include <string_view>

#include "app/Screen.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The leaderboard picker: the score picker's column under the title
// "Leaderboards"; each button stores its mode and opens that mode's
// leaderboard (LeaderboardPanel).
class LeaderBoardMainPlay : public Screen {
public:
    static constexpr std::string_view kName = "LeaderBoardMainPlay";
    std::string_view name() const override { return kName; }

    // A new scene holding one LeaderBoardMainPlay; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    static constexpr const char* kTitle = "Leaderboards";

    ~LeaderBoardMainPlay() override = default;
    bool init() override;

    void quickBtnCallback(engine::Node* sender);
    void classicBtnCallback(engine::Node* sender);
    void casualBtnCallback(engine::Node* sender);

protected:
    Factory builtAfreshBy() const override { return &createScene; }
};
