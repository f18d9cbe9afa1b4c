#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "app/Screen.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Scene.h"

// One mode's leaderboard, for the mode held in the game state: its name, the
// top ten as rank, name and score (the player's own row in another colour),
// the player's row below them when they aren't among the ten, and one line
// for what stands in the way: the board loading, no connection (the board
// kept from the last time is shown, with its date), or no service set up.
// The board is asked for anew at every visit; the way back is the main-menu
// button.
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
};
