#include "app/Screen.h"

#include "app/BackKey.h"

bool Screen::init() {
    if (!engine::Layer::init()) return false;
    setKeyboardEnabled(true);
    return true;
}

void Screen::onKeyReleased(int keyCode) { applyBackKeyRule(keyCode); }
