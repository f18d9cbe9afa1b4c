#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/Leaderboard.h"
#include "app/Screen.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// One mode's leaderboard, for the mode held in the game state: its name, the
// tabs of its periods (today, this week, all time; the one chosen last on
// this device is shown), the top ten as rank, name and score (the player's
// own row in another colour), the player's row below them when they aren't
// among the ten, and one line for what stands in the way: the board loading,
// no connection or the service not answering (the board kept from the last
// time is shown, with its date), the service busy, the game refused by it,
// or no service set up. The first board after the service has named the
// player says the name, once. The board is asked for anew at every visit and
// every 30 seconds while shown, and at once when one of the player's games
// is listed; the way back is the main-menu button.
class LeaderboardPanel : public Screen {
public:
    static constexpr std::string_view kName = "LeaderboardPanel";
    std::string_view name() const override { return kName; }

    // A new scene holding one LeaderboardPanel; null if the layer's build fails.
    static std::unique_ptr<engine::Scene> createScene();

    ~LeaderboardPanel() override;
    bool init() override;

    void mainmenuBtnCallback(engine::Node* sender);

    // Texts of the lines; what the player reads.
    static constexpr const char* kLoading = "Loading\u2026";
    static constexpr const char* kNotSetUp = "No leaderboard server is set up";
    static constexpr const char* kEmpty = "No games on this board yet";
    static constexpr const char* kOffline = "No connection";
    static constexpr const char* kUnreachable = "Server down";
    static constexpr const char* kRefused = "This game can't reach its leaderboard server";
    static constexpr const char* kYouPlayAs = "You play as ";
    static constexpr float kRefreshSeconds = 30;

    // "Quick Run", "Classic", "Casual"; "" for no mode.
    static const char* modeName(int mode);
    // The tab's text ("Today", "This week", "All time") and how a line names
    // the period ("today", "this week", "all time").
    static const char* tabName(Leaderboard::Period period);
    static const char* periodWords(Leaderboard::Period period);
    // What the status line says for a board state ("" for none).
    static std::string statusLine(const Leaderboard::BoardState& state);

private:
    struct Row {
        engine::Label* rank = nullptr;
        engine::Label* name = nullptr;
        engine::Label* score = nullptr;
    };
    // Makes the backing, the labels and the button for the visible area now.
    void layOut();
    // Fills the labels from what the leaderboard says now.
    void show();
    void choose(Leaderboard::Period period);

    // Where the rows' texts stand, and the width the lines below them have.
    struct RowPlaces {
        float rankRight = 0, nameLeft = 0, scoreRight = 0, inner = 0;
    };
    RowPlaces columns_;
    engine::Size laidOutFor_;
    engine::Vec2 laidOutAt_;
    int mode_ = 0;
    std::vector<Row> rows_;
    engine::Label* you_ = nullptr;
    engine::Label* status_ = nullptr;
    struct Tab {
        Leaderboard::Period period;
        engine::Label* label;
    };
    std::vector<Tab> tabs_;
    Leaderboard::Period period_ = Leaderboard::Period::All;
    bool tellName_ = false;  // this visit says the player's name
};
