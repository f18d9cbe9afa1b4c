#include "screens/LeaderBoardMainPlay.h"

#include "app/BackKey.h"
#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> LeaderBoardMainPlay::createScene() {
    return ScreenFrame::sceneWith<LeaderBoardMainPlay>();
}

bool LeaderBoardMainPlay::init() {
    if (!engine::Layer::init()) return false;
    return ScreenFrame::buildModeScreen(*this);
}

void LeaderBoardMainPlay::onKeyReleased(int keyCode) { applyBackKeyRule(keyCode); }

// There is no leaderboard service to show a mode's board from, so a press
// changes neither the screen, the mode nor anything stored.
void LeaderBoardMainPlay::quickBtnCallback(engine::Node*) {}
void LeaderBoardMainPlay::classicBtnCallback(engine::Node*) {}
void LeaderBoardMainPlay::casualBtnCallback(engine::Node*) {}
