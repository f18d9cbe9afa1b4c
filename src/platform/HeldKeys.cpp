/*
 * Turns held keys into one synthetic touch. press and release edit held_, refresh takes the wanted
 * side from its last entry, and lift ends the old touch before a new one begins. While side_
 * already matches, nothing is sent, so going from Left to A keeps the same touch.
 */
#include "platform/HeldKeys.h"

#include <algorithm>

using engine::TouchPhase;

namespace {

float insideScreen(float v, float size) { return std::clamp(v, 0.0f, std::max(0.0f, size - 1.0f)); }

}  // namespace

int HeldKeys::sideOf(int key) {
    switch (key) {
        case engine::KeyCode::Left:
        case DesktopKey::A: return -1;
        case engine::KeyCode::Right:
        case DesktopKey::D: return 1;
        default: return 0;
    }
}

bool HeldKeys::press(int key, bool keysPlay, engine::Size screen) {
    if (sideOf(key) == 0) return false;
    if (std::find(held_.begin(), held_.end(), key) == held_.end()) {
        held_.push_back(key);
        refresh(keysPlay, screen);
    }
    return true;
}

bool HeldKeys::release(int key, bool keysPlay, engine::Size screen) {
    if (sideOf(key) == 0) return false;
    if (std::erase(held_, key) > 0) refresh(keysPlay, screen);
    return true;
}

void HeldKeys::refresh(bool keysPlay, engine::Size screen) {
    // Left then Right gives 1; releasing Right leaves Left last, so the side returns to -1.
    const int side = held_.empty() || !keysPlay ? 0 : sideOf(held_.back());
    if (side == side_) return;
    lift(TouchPhase::Ended);
    side_ = side;
    if (side == 0) return;
    at_ = {insideScreen(screen.width * (side < 0 ? 0.25f : 0.75f), screen.width),
           insideScreen(screen.height * 0.85f, screen.height)};
    out_(TouchPhase::Began, kTouchId, at_);
}

void HeldKeys::letGo(TouchPhase phase) {
    held_.clear();
    lift(phase);
}

void HeldKeys::lift(TouchPhase phase) {
    if (side_ == 0) return;
    // Cleared before the call, so a callback reading side() already finds no touch.
    side_ = 0;
    out_(phase, kTouchId, at_);
}
