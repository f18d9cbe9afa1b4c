#include "screens/LeaderBoardMainPlay.h"

#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> LeaderBoardMainPlay::createScene() {
    return Screen::sceneWith<LeaderBoardMainPlay>();
}

bool LeaderBoardMainPlay::init() {
    if (!Screen::init()) return false;
    return ScreenFrame::buildModeScreen(*this);
}

// There is no leaderboard service to show a mode's board from, so a press
// changes neither the screen, the mode nor anything stored.
void LeaderBoardMainPlay::quickBtnCallback(engine::Node*) {}
void LeaderBoardMainPlay::classicBtnCallback(engine::Node*) {}
void LeaderBoardMainPlay::casualBtnCallback(engine::Node*) {}
