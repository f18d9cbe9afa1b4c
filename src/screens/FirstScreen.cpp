#include "screens/FirstScreen.h"

#include "app/BackKey.h"
#include "app/GameMode.h"
#include "app/GameState.h"
#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "screens/ScreenFrame.h"

namespace {
const char* const instructions =
    "You Have to Match Color of Candy and Monster. Touch Down on Right side for Orange "
    "Monster , Touch Down on Left side for Purple Moster and leave for Green.";
}

std::unique_ptr<engine::Scene> FirstScreen::createScene() {
    return ScreenFrame::sceneWith<FirstScreen>();
}

bool FirstScreen::init() {
    if (!engine::Layer::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();
    instructionLabel = ScreenFrame::buildInstructions(
        *this, win, instructions, [this](engine::Node* s) { continueBtnCallback(s); });
    setKeyboardEnabled(true);
    return true;
}

// A listener that claims every touch and does nothing with it: touches on the
// text change nothing, and the continue button still gets its own through the
// menu in front.
void FirstScreen::onEnter() {
    engine::Layer::onEnter();
    listenForTouches(false);
}

bool FirstScreen::onTouchBegan(const engine::Touch&) { return true; }
void FirstScreen::onTouchMoved(const engine::Touch&) {}
void FirstScreen::onTouchEnded(const engine::Touch&) {}

void FirstScreen::onKeyReleased(int keyCode) { applyBackKeyRule(keyCode); }

// Only Classic comes this way from mode selection; Casual is served too. With
// any other mode there is no three-colour field to open, so the screen stays.
void FirstScreen::continueBtnCallback(engine::Node*) {
    const int mode = GameState::getInstance()->getMode();
    if (mode == GameMode::Classic)
        ScreenFrame::leaveFor(ClassicPlay::createScene());
    else if (mode == GameMode::Casual)
        ScreenFrame::leaveFor(CasualPlay::createScene());
}
