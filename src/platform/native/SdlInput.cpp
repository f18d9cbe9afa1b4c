/*
 * Turns SDL events into calls on the sink: handle() picks a method by event type, positions are
 * scaled to drawable pixels, and touches get small ids. The mouse and the fingers share one set of
 * ids, so each checks the other before taking id 0. setSizes() has to run before positions mean
 * anything, since the scales start at 1 and the drawable at 1 x 1. Going to the background ends
 * held touches first, and a flag keeps repeated window and application events from reaching the
 * sink twice.
 */
#include "platform/native/SdlInput.h"

#include <algorithm>

#include "engine/KeyCode.h"
#include "platform/HeldKeys.h"

using engine::TouchPhase;
using engine::Vec2;

namespace {

// The last pixel of a frame 800 wide is 799, so 800 comes back as 799. The inner max keeps the
// upper bound from falling below the lower one, which std::clamp doesn't allow.
float clampToFrame(float v, float size) {
    return std::clamp(v, 0.0f, std::max(0.0f, size - 1.0f));
}

}  // namespace

SdlInput::SdlInput(InputSink& sink) : sink_(sink) {}

void SdlInput::setSizes(int windowWidth, int windowHeight, int drawableWidth, int drawableHeight) {
    // A size of zero turns up while a window is being minimised on some
    // desktops; keep the last good ratio rather than divide by it.
    if (drawableWidth > 0 && drawableHeight > 0) {
        drawableW_ = static_cast<float>(drawableWidth);
        drawableH_ = static_cast<float>(drawableHeight);
    }
    if (windowWidth > 0 && windowHeight > 0) {
        // Mouse events come in window coordinates: a window 800 wide with a drawable of 1600 gives
        // a scale of 2, so x = 100 becomes 200. The drawable size is stored first because the
        // ratio uses it.
        scaleX_ = drawableW_ / static_cast<float>(windowWidth);
        scaleY_ = drawableH_ / static_cast<float>(windowHeight);
    }
}

int SdlInput::keyCodeFor(SDL_Keycode key) {
    namespace K = engine::KeyCode;
    switch (key) {
        case SDLK_ESCAPE: return K::Back;
        case SDLK_BACKSPACE: return K::Backspace;
        case SDLK_LEFT: return K::Left;
        case SDLK_RIGHT: return K::Right;
        case SDLK_UP: return K::Up;
        case SDLK_DOWN: return K::Down;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return K::Enter;
        case SDLK_MENU:
        case SDLK_APPLICATION: return K::Menu;
        case SDLK_AUDIOPLAY: return K::Play;
        case SDLK_a: return DesktopKey::A;
        case SDLK_d: return DesktopKey::D;
        case SDLK_m: return DesktopKey::M;
        // None makes keyDown() and keyUp() drop the key, so an unmapped key never reaches the
        // sink.
        default: return K::None;
    }
}

void SdlInput::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN: mouseButton(event.button, true); break;
        case SDL_MOUSEBUTTONUP: mouseButton(event.button, false); break;
        case SDL_MOUSEMOTION: mouseMotion(event.motion); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: fingerEvent(event.tfinger); break;
        case SDL_KEYDOWN: keyDown(event.key); break;
        case SDL_KEYUP: keyUp(event.key); break;
        case SDL_WINDOWEVENT: windowEvent(event.window); break;
        case SDL_APP_WILLENTERBACKGROUND: goToBackground(); break;
        case SDL_APP_WILLENTERFOREGROUND: comeToForeground(); break;
        case SDL_QUIT: sink_.closeRequested(); break;
        default: break;
    }
}

Vec2 SdlInput::mousePixel(int x, int y) const {
    return {clampToFrame(static_cast<float>(x) * scaleX_, drawableW_),
            clampToFrame(static_cast<float>(y) * scaleY_, drawableH_)};
}

Vec2 SdlInput::fingerPixel(float x, float y) const {
    // SDL gives finger positions as fractions of the window from 0 to 1, so they are multiplied by
    // the drawable size and need no window scale.
    return {clampToFrame(x * drawableW_, drawableW_), clampToFrame(y * drawableH_, drawableH_)};
}

void SdlInput::mouseButton(const SDL_MouseButtonEvent& e, bool down) {
    // SDL also reports a touch as a mouse; the finger events carry it already.
    if (e.which == SDL_TOUCH_MOUSEID || e.button != SDL_BUTTON_LEFT) return;
    const Vec2 p = mousePixel(e.x, e.y);
    if (down) {
        if (mouseHeld_ || fingers_[0].active) return;  // touch 0 is taken
        mouseHeld_ = true;
        mouseLast_ = p;
        sink_.touch(TouchPhase::Began, 0, p);
    } else if (mouseHeld_) {
        // Only a press that was passed on gets an end: a release after a refused press, or after
        // cancelTouches(), finds mouseHeld_ false and is dropped.
        mouseHeld_ = false;
        sink_.touch(TouchPhase::Ended, 0, p);
    }
}

void SdlInput::mouseMotion(const SDL_MouseMotionEvent& e) {
    if (e.which == SDL_TOUCH_MOUSEID || !mouseHeld_) return;
    const Vec2 p = mousePixel(e.x, e.y);
    // Compared after scaling and clamping, so dragging further out past a corner of the frame
    // sends nothing new.
    if (p == mouseLast_) return;
    mouseLast_ = p;
    sink_.touch(TouchPhase::Moved, 0, p);
}

int SdlInput::findFinger(SDL_TouchID device, SDL_FingerID finger) const {
    for (int id = 0; id < kMaxTouches; ++id) {
        const Finger& f = fingers_[static_cast<std::size_t>(id)];
        // A slot keeps its old device and finger after the touch ends, so the active flag has to
        // be checked too.
        if (f.active && f.device == device && f.finger == finger) return id;
    }
    return -1;
}

int SdlInput::freeTouchId() const {
    for (int id = 0; id < kMaxTouches; ++id) {
        // While the mouse holds touch 0, the first finger gets id 1. The check in mouseButton()
        // covers the opposite order.
        if (id == 0 && mouseHeld_) continue;
        if (!fingers_[static_cast<std::size_t>(id)].active) return id;
    }
    return -1;
}

void SdlInput::fingerEvent(const SDL_TouchFingerEvent& e) {
    // With SDL's mouse-as-touch hint on, the mouse comes as fingers as well;
    // it is touch 0 through its own events already.
    if (e.touchId == SDL_MOUSE_TOUCHID) return;
    const Vec2 p = fingerPixel(e.x, e.y);
    int id = findFinger(e.touchId, e.fingerId);
    if (e.type == SDL_FINGERDOWN) {
        if (id < 0) id = freeTouchId();
        // With no id free the finger gets no slot, so its later motion and lift find none either
        // and are dropped below.
        if (id < 0) return;
        fingers_[static_cast<std::size_t>(id)] = {true, e.touchId, e.fingerId, p};
        sink_.touch(TouchPhase::Began, id, p);
        return;
    }
    if (id < 0) return;  // a finger we never saw go down, or one cancelled
    Finger& f = fingers_[static_cast<std::size_t>(id)];
    if (e.type == SDL_FINGERUP) {
        // The slot is released before the sink is called, so a cancelTouches() from then on can't
        // end this touch a second time.
        f.active = false;
        sink_.touch(TouchPhase::Ended, id, p);
    } else if (!(p == f.last)) {
        f.last = p;
        sink_.touch(TouchPhase::Moved, id, p);
    }
}

void SdlInput::windowEvent(const SDL_WindowEvent& e) {
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: sink_.resized(); break;
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_HIDDEN: goToBackground(); break;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SHOWN: comeToForeground(); break;
        default: break;
    }
}

void SdlInput::keyDown(const SDL_KeyboardEvent& e) {
    const int key = keyCodeFor(e.keysym.sym);
    if (!e.repeat && key != engine::KeyCode::None) sink_.keyDown(key);
}

void SdlInput::keyUp(const SDL_KeyboardEvent& e) {
    const int key = keyCodeFor(e.keysym.sym);
    if (key != engine::KeyCode::None) sink_.keyUp(key);
}

void SdlInput::cancelTouches() {
    if (mouseHeld_) {
        mouseHeld_ = false;
        // There is no event to take a position from here, so the touch is cancelled at the last
        // one recorded for it.
        sink_.touch(TouchPhase::Cancelled, 0, mouseLast_);
    }
    for (int id = 0; id < kMaxTouches; ++id) {
        Finger& f = fingers_[static_cast<std::size_t>(id)];
        if (!f.active) continue;
        f.active = false;
        sink_.touch(TouchPhase::Cancelled, id, f.last);
    }
}

void SdlInput::goToBackground() {
    // Being minimised and hidden can both be reported for one departure; only the first gets past
    // this.
    if (background_) return;
    background_ = true;
    // Touches are cancelled before the sink hears of the background, so it holds none when
    // enterBackground() arrives.
    cancelTouches();
    sink_.enterBackground();
}

void SdlInput::comeToForeground() {
    // A window shown without having been in the background is no return, so the sink gets
    // enterForeground() only after an enterBackground().
    if (!background_) return;
    background_ = false;
    sink_.enterForeground();
}
