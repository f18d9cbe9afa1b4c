#include "play/Autoplay.h"

#include "app/ColourTag.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "play/GamePlayScene.h"
#include "play/PlayField.h"

// How it plays: a candy's colour is checked in the step in which it arrives,
// after that step's input. So the finger for the next candy goes down in the
// first step after the candy before it has gone, which is as late as is safe
// for the one before and as early as is possible for the next. Two candies of
// different colours arriving in the same step can't both be caught; at the
// game's speeds arrivals are at least half a second apart.

namespace {

PlayField* runningField() {
    auto* scene = engine::Director::instance().runningScene();
    if (!scene) return nullptr;
    for (auto* child : scene->children())
        if (auto* field = dynamic_cast<PlayField*>(child)) return field;
    return nullptr;
}

void queue(engine::TouchPhase phase, int id, engine::Vec2 at) {
    engine::Director::instance().queueTouchInWindow(phase, id, at);
}

}  // namespace

Autoplay& Autoplay::instance() {
    static Autoplay autoplay;
    return autoplay;
}

void Autoplay::setEnabled(bool enabled) {
    if (!enabled && enabled_) forget();
    enabled_ = enabled;
}

void Autoplay::releaseColour() {
    if (held_ != 0) queue(engine::TouchPhase::Ended, ColourTouchId, heldAt_);
    held_ = 0;
}

// Lifts both fingers; their listeners may be gone with their screen, which
// the engine's touch tracking takes in its stride.
void Autoplay::forget() {
    releaseColour();
    if (tapping_) queue(engine::TouchPhase::Ended, TapTouchId, tapAt_);
    tapping_ = false;
    field_ = 0;
}

void Autoplay::beforeStep() {
    if (!enabled_) return;
    PlayField* field = runningField();
    const std::uint64_t serial = field ? field->serial() : 0;
    if (serial != field_) {
        forget();
        field_ = serial;
    }
    if (!field) return;

    if (tapping_) {
        queue(engine::TouchPhase::Ended, TapTouchId, tapAt_);
        tapping_ = false;
    } else if (auto* quick = dynamic_cast<GamePlayScene*>(field);
               quick && quick->popup && quick->popup->isRunning() &&
               quick->popup->continueButton()) {
        tapAt_ = quick->popup->continueButton()->worldPosition();
        queue(engine::TouchPhase::Began, TapTouchId, tapAt_);
        tapping_ = true;
    }

    const auto next = field->nextArrival();
    if (!next) return;  // nothing falling: keep what is held
    const int want = next->colour == ColourTag::Green ? 0 : next->colour;
    if (want == held_) return;
    releaseColour();
    if (want == 0) return;
    // Left half purple, right half orange; in Quick Run's first levels any
    // touch is purple and no orange candy falls.
    const engine::Size win = engine::Director::instance().winSize();
    heldAt_ = {want == ColourTag::Purple ? win.width / 4 : win.width * 3 / 4, win.height / 2};
    queue(engine::TouchPhase::Began, ColourTouchId, heldAt_);
    held_ = want;
}
