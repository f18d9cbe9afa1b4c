#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "app/Leaderboard.h"
#include "app/Screen.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// The score panel: the last and the best score of the mode held in the game
// state, below them what became of the mode's last game at the leaderboard
// (when a service is set up; a tap on it opens the mode's board), and the
// way back to the main menu. It only reads.
class GameOverPanel : public Screen {
public:
    static constexpr std::string_view kName = "GameOverPanel";
    std::string_view name() const override { return kName; }

    // A new scene holding one GameOverPanel; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~GameOverPanel() override;
    bool init() override;

    void mainmenuBtnCallback(engine::Node* sender);

    // The line about the game's fate; "" for none.
    static std::string fateLine(const Leaderboard::GameFate& fate);
    static constexpr const char* kSending = "Sending\u2026";
    static constexpr const char* kWaiting = "Waiting for a connection: it goes out when you're back online";
    static constexpr const char* kFromLevelOne = "Not listed: Quick Run counts from level 1";

protected:
    Factory builtAfreshBy() const override { return &createScene; }

private:
    void showFate();
    engine::Label* fate_ = nullptr;
    int mode_ = 0;
};
