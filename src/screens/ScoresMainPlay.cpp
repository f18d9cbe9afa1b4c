#include "screens/ScoresMainPlay.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "screens/GameOverPanel.h"
#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> ScoresMainPlay::createScene() {
    return Screen::sceneWith<ScoresMainPlay>();
}

bool ScoresMainPlay::init() {
    if (!Screen::init()) return false;
    return ScreenFrame::buildModeScreen(*this);
}

// The score panel shows the scores of the mode held in the game state, so the
// chosen mode goes there first. The level and the stored keys stay as they are.
void ScoresMainPlay::quickBtnCallback(engine::Node*) {
    GameState::getInstance()->setMode(GameMode::QuickRun);
    ScreenFrame::leaveFor(GameOverPanel::createScene());
}

void ScoresMainPlay::classicBtnCallback(engine::Node*) {
    GameState::getInstance()->setMode(GameMode::Classic);
    ScreenFrame::leaveFor(GameOverPanel::createScene());
}

void ScoresMainPlay::casualBtnCallback(engine::Node*) {
    GameState::getInstance()->setMode(GameMode::Casual);
    ScreenFrame::leaveFor(GameOverPanel::createScene());
}
