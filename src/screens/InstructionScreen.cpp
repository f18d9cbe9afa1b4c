#include "screens/InstructionScreen.h"

#include "screens/ScreenFrame.h"

bool InstructionScreen::init() {
    if (!Screen::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();
    instructionLabel = ScreenFrame::buildInstructions(
        *this, win, text_, [this](engine::Node* s) { continueBtnCallback(s); });
    return true;
}

// A listener that claims every touch and does nothing with it: touches on the
// text change nothing, and the continue button still gets its own through the
// menu in front.
void InstructionScreen::onEnter() {
    Screen::onEnter();
    listenForTouches(false);
}

bool InstructionScreen::onTouchBegan(const engine::Touch&) { return true; }
void InstructionScreen::onTouchMoved(const engine::Touch&) {}
void InstructionScreen::onTouchEnded(const engine::Touch&) {}
