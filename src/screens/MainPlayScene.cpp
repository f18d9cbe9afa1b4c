/*
 * Builds the mode-selection column and turns each press into a stored mode followed by a new
 * scene. The handlers store the mode before they create the next scene, so a scene that reads the
 * mode while it is being built finds the new one.
 */
#include "screens/MainPlayScene.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "play/CasualPlay.h"
#include "screens/FirstScreen.h"
#include "screens/LevelScene.h"
#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> MainPlayScene::createScene() {
    return Screen::sceneWith<MainPlayScene>();
}

bool MainPlayScene::init() {
    // A failed base build ends here, before the background or the buttons are added.
    if (!Screen::init()) return false;
    return ScreenFrame::buildModeScreen(*this);
}

void MainPlayScene::quickBtnCallback(engine::Node*) {
    GameState::getInstance()->setMode(GameMode::QuickRun);
    ScreenFrame::leaveFor(LevelScene::createScene());
}

void MainPlayScene::classicBtnCallback(engine::Node*) {
    GameState::getInstance()->setMode(GameMode::Classic);
    ScreenFrame::leaveFor(FirstScreen::createScene());
}

// Casual players skip the instructions: they go straight to the play field.
void MainPlayScene::casualBtnCallback(engine::Node*) {
    GameState::getInstance()->setMode(GameMode::Casual);
    ScreenFrame::leaveFor(CasualPlay::createScene());
}
