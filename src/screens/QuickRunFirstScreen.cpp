#include "screens/QuickRunFirstScreen.h"

#include "play/GamePlayScene.h"
#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> QuickRunFirstScreen::createScene() {
    return Screen::sceneWith<QuickRunFirstScreen>();
}

QuickRunFirstScreen::QuickRunFirstScreen()
    : InstructionScreen(
          "You Have to Match Color of Candy and Monster. Touch Down for Purple Monster  and leave "
          "for Green.") {}

// The level was chosen on level selection before this screen opened.
void QuickRunFirstScreen::continueBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(GamePlayScene::createScene());
}
