#include "screens/LeaderBoardMainPlay.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "screens/LeaderboardPanel.h"
#include "screens/ScreenFrame.h"

namespace {

// As the score picker does: the mode goes into the game state, and the panel
// reads it from there.
void openBoard(int mode) {
    GameState::getInstance()->setMode(mode);
    ScreenFrame::leaveFor(LeaderboardPanel::createScene());
}

}  // namespace

std::unique_ptr<engine::Scene> LeaderBoardMainPlay::createScene() {
    return Screen::sceneWith<LeaderBoardMainPlay>();
}

bool LeaderBoardMainPlay::init() {
    if (!Screen::init()) return false;
    return ScreenFrame::buildModeScreen(*this);
}

void LeaderBoardMainPlay::quickBtnCallback(engine::Node*) { openBoard(GameMode::QuickRun); }
void LeaderBoardMainPlay::classicBtnCallback(engine::Node*) { openBoard(GameMode::Classic); }
void LeaderBoardMainPlay::casualBtnCallback(engine::Node*) { openBoard(GameMode::Casual); }
