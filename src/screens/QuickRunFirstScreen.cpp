#include "screens/QuickRunFirstScreen.h"

#include "app/BackKey.h"
#include "play/GamePlayScene.h"
#include "screens/ScreenFrame.h"

namespace {
// Shown exactly as written, spacing included.
const char* const instructions =
    "You Have to Match Color of Candy and Monster. Touch Down for Purple Monster  and leave "
    "for Green.";
}

std::unique_ptr<engine::Scene> QuickRunFirstScreen::createScene() {
    return ScreenFrame::sceneWith<QuickRunFirstScreen>();
}

bool QuickRunFirstScreen::init() {
    if (!engine::Layer::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();
    instructionLabel = ScreenFrame::buildInstructions(
        *this, win, instructions, [this](engine::Node* s) { continueBtnCallback(s); });
    setKeyboardEnabled(true);
    return true;
}

// Touches outside the continue button are claimed and ignored.
void QuickRunFirstScreen::onEnter() {
    engine::Layer::onEnter();
    listenForTouches(false);
}

bool QuickRunFirstScreen::onTouchBegan(const engine::Touch&) { return true; }
void QuickRunFirstScreen::onTouchMoved(const engine::Touch&) {}
void QuickRunFirstScreen::onTouchEnded(const engine::Touch&) {}

void QuickRunFirstScreen::onKeyReleased(int keyCode) { applyBackKeyRule(keyCode); }

// The level was chosen on level selection before this screen opened.
void QuickRunFirstScreen::continueBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(GamePlayScene::createScene());
}
