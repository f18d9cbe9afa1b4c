#include "screens/FirstScreen.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> FirstScreen::createScene() { return Screen::sceneWith<FirstScreen>(); }

FirstScreen::FirstScreen()
    : InstructionScreen(
          "You Have to Match Color of Candy and Monster. Touch Down on Right side for Orange "
          "Monster , Touch Down on Left side for Purple Moster and leave for Green.") {}

// Only Classic comes this way from mode selection; Casual is served too. With
// any other mode there is no three-colour field to open, so the screen stays.
void FirstScreen::continueBtnCallback(engine::Node*) {
    const int mode = GameState::getInstance()->getMode();
    if (mode == GameMode::Classic)
        ScreenFrame::leaveFor(ClassicPlay::createScene());
    else if (mode == GameMode::Casual)
        ScreenFrame::leaveFor(CasualPlay::createScene());
}
