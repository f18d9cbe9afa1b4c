/*
 * Turns touches into button presses through one swallowing listener, attached by onEnter. A begun
 * touch stores its button and id, moves update the selected look, and an end or cancel clears
 * both. pressed_ is a plain pointer, so buttonLeft has to clear it when the held button goes.
 */
#include "engine/Menu.h"

#include "engine/Director.h"
#include "engine/TouchListener.h"

namespace engine {

Menu::Menu() {
    setAnchor({0, 0});
    setContentSize(Director::instance().winSize());
}

std::unique_ptr<Menu> Menu::create() { return std::make_unique<Menu>(); }

std::unique_ptr<Menu> Menu::create(std::vector<std::unique_ptr<ImageButton>> buttons) {
    auto menu = create();
    for (auto& button : buttons) menu->addButton(std::move(button));
    return menu;
}

ImageButton* Menu::addButton(std::unique_ptr<ImageButton> button) {
    if (!button) return nullptr;
    return addChild(std::move(button));
}

ImageButton* Menu::buttonAt(Vec2 world) const {
    // Searched backwards through the drawing order, so of two overlapping buttons the one drawn on
    // top gets the touch.
    const std::vector<Node*> kids = children();
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
        auto* button = dynamic_cast<ImageButton*>(*it);
        if (button && button->isEnabled() && button->isVisible() &&
            button->worldRect().contains(world))
            return button;
    }
    return nullptr;
}

void Menu::buttonLeft(ImageButton* button) {
    if (pressed_ != button) return;
    pressed_ = nullptr;
    pressedTouch_ = -1;
}

void Menu::onEnter() {
    Node::onEnter();
    if (!touchListeners().empty()) return;  // once, whatever the entries
    auto listener = TouchListener::create(true);
    listener->onTouchBegan = [this](const Touch& touch) {
        if (pressed_) return false;  // one press at a time
        ImageButton* button = buttonAt(touch.location);
        if (!button) return false;
        pressed_ = button;
        pressedTouch_ = touch.id;
        button->setSelected(true);
        return true;
    };
    listener->onTouchMoved = [this](const Touch& touch) {
        if (!pressed_ || touch.id != pressedTouch_) return;
        // Sliding off only unselects the button; the press is kept, so sliding back selects it
        // again.
        pressed_->setSelected(buttonAt(touch.location) == pressed_);
    };
    listener->onTouchEnded = [this](const Touch& touch) {
        if (!pressed_ || touch.id != pressedTouch_) return;
        ImageButton* button = pressed_;
        // The press ends before activate(), so whatever that runs finds the menu free.
        pressed_ = nullptr;
        pressedTouch_ = -1;
        button->setSelected(false);
        // buttonAt also checks enabled and visible, so a button disabled during the touch doesn't
        // fire.
        if (buttonAt(touch.location) == button) button->activate();
    };
    listener->onTouchCancelled = [this](const Touch& touch) {
        if (!pressed_ || touch.id != pressedTouch_) return;
        pressed_->setSelected(false);
        pressed_ = nullptr;
        pressedTouch_ = -1;
    };
    addTouchListener(std::move(listener));
}

}  // namespace engine
