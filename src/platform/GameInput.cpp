/*
 * Passes each kind of input to the game and to the registered observers. Touches and keys are
 * queued in the Director before the observers hear of them, while resizing, insets and leaving or
 * returning reach the observers first. Keyboard presses go through held_, whose touches come back
 * through touch, so observers see them like any finger's. beforeStep and stepped bracket a game
 * step.
 */
#include "platform/GameInput.h"

#include <algorithm>

#include "app/GameSounds.h"
#include "app/Screen.h"
#include "engine/Application.h"
#include "engine/View.h"
#include "play/Autoplay.h"

using engine::Director;

GameInput& GameInput::instance() {
    static GameInput input;
    return input;
}

GameInput::GameInput()
    : held_([this](engine::TouchPhase phase, int id, engine::Vec2 at) { touch(phase, id, at); }) {}

void GameInput::addObserver(InputObserver& observer) {
    if (std::find(observers_.begin(), observers_.end(), &observer) == observers_.end())
        observers_.push_back(&observer);
}

// Not to be called from inside an observer's callback: the loops here walk the vector directly,
// and erasing would invalidate their iterators.
void GameInput::removeObserver(InputObserver& observer) { std::erase(observers_, &observer); }

bool GameInput::keysPlay() const { return Screen::keysPlayNow(); }

engine::Size GameInput::screen() const {
    const engine::View* view = Director::instance().view();
    return view ? view->screenSize() : engine::View::defaultScreenSize();
}

// On a screen 480 pixels wide, x is held to 0 through 479. The inner max keeps the upper bound
// from falling below the lower on an empty screen, which std::clamp doesn't allow.
engine::Vec2 GameInput::onScreen(engine::Vec2 screenPixel) const {
    const engine::Size s = screen();
    return {std::clamp(screenPixel.x, 0.0f, std::max(0.0f, s.width - 1)),
            std::clamp(screenPixel.y, 0.0f, std::max(0.0f, s.height - 1))};
}

void GameInput::touch(engine::TouchPhase phase, int id, engine::Vec2 screenPixel) {
    Director::instance().queueTouch(phase, id, screenPixel);
    for (InputObserver* o : observers_) o->touch(phase, id, screenPixel);
}

void GameInput::keyDown(int key) {
    if (key == DesktopKey::M) {
        toggleSound();
        return;
    }
    held_.press(key, keysPlay(), screen());
}

void GameInput::keyUp(int key) {
    // Released first, so any touch this sends is queued ahead of the key itself.
    held_.release(key, keysPlay(), screen());
    // The keys still reach the screens as a phone's keys would.
    if (key > engine::KeyCode::None && key < DesktopKey::A) this->key(key);
}

void GameInput::key(int keyCode) {
    Director::instance().queueKey(keyCode);
    for (InputObserver* o : observers_) o->key(keyCode);
}

void GameInput::background() {
    // The keyboard's finger goes with the screen, as a phone cancels the
    // touches of an app that leaves; keys let go meanwhile are never heard of.
    held_.letGo(engine::TouchPhase::Cancelled);
    for (InputObserver* o : observers_) o->background();
    if (auto* app = engine::Application::instance()) app->didEnterBackground();
}

void GameInput::foreground() {
    for (InputObserver* o : observers_) o->foreground();
    if (auto* app = engine::Application::instance()) app->willEnterForeground();
}

void GameInput::resize(engine::Size screen) {
    engine::View* view = Director::instance().view();
    // An unchanged size is dropped before observers hear of it; with no view yet they are still
    // told.
    if (view && screen == view->screenSize()) return;
    for (InputObserver* o : observers_) o->resize(screen);
    if (view) view->setScreenSize(screen);
}

void GameInput::safeInsets(engine::Insets insets) {
    engine::View* view = Director::instance().view();
    if (!view || insets == view->safeInsets()) return;
    for (InputObserver* o : observers_) o->safeInsets(insets);
    view->setSafeInsets(insets);
}

void GameInput::sound(bool on) {
    GameSounds::setSoundOn(on);
    for (InputObserver* o : observers_) o->sound(on);
}

// Observers receive the resulting state, on or off, rather than a toggle.
void GameInput::toggleSound() { sound(!GameSounds::isSoundOn()); }

void GameInput::autoplay(bool on) {
    Autoplay::instance().setEnabled(on);
    for (InputObserver* o : observers_) o->autoplay(on);
}

void GameInput::beforeStep() {
    // Asking the screens walks the whole scene, every step; with no key held
    // their answer changes nothing.
    held_.refresh(held_.holdsKeys() && keysPlay(), screen());
}

void GameInput::stepped() {
    for (InputObserver* o : observers_) o->stepped();
}

void GameInput::reset() { held_.forget(); }
