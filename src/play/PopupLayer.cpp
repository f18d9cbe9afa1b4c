#include "play/PopupLayer.h"

#include <utility>
#include <vector>

#include "engine/Director.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"

std::unique_ptr<PopupLayer> PopupLayer::create() { return engine::Layer::create<PopupLayer>(); }

bool PopupLayer::init() {
    if (!Screen::init()) return false;
    const engine::Size win = engine::Director::instance().winSize();
    const float w = win.width;
    const float h = win.height;

    // The first text never shows: the play field sets the goal before the
    // next frame is drawn.
    auto label = engine::Label::create("Catch 20 candies to complete Level!", "Helvetica", 12,
                                       {130, 200}, engine::HAlign::Center, engine::VAlign::Top);
    label->setPosition(w / 2, static_cast<float>(h / 2.2));
    label->setColor({41, 152, 85});
    goalLabel = label.get();

    auto background = engine::Sprite::create("pBackground.png");
    background->setPosition(w / 2, h / 2);

    auto button = engine::ImageButton::create(
        "continue.png", "continue.png",
        [this](engine::Node* sender) { continueBtnCallback(sender); });
    button->setPosition(w / 2, h / 4);
    continueBtn = button.get();
    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(button));
    auto menu = engine::Menu::create(std::move(buttons));
    menu->setPosition(0, 0);

    // The goal is drawn over the button, both over the background.
    addChild(std::move(background));
    addChild(std::move(menu));
    addChild(std::move(label));

    return true;
}

// Every touch is claimed but none is swallowed: the play field below keeps
// getting its touches, so a finger held for the monster's colour stays valid
// while the popup is up.
void PopupLayer::onEnter() {
    engine::Layer::onEnter();
    listenForTouches(false);
}

bool PopupLayer::onTouchBegan(const engine::Touch&) { return true; }
void PopupLayer::onTouchMoved(const engine::Touch&) {}
void PopupLayer::onTouchEnded(const engine::Touch&) {}

void PopupLayer::setDelegate(PopupLayerDelegate* d) { delegate = d; }

void PopupLayer::setLabel(std::string text) {
    if (goalLabel) goalLabel->setText(text);
}

// A popup that has already been taken off the field says nothing: its owner
// has moved on and must not be resumed or asked to remove it a second time.
void PopupLayer::continueBtnCallback(engine::Node*) {
    if (!delegate || !isRunning()) return;
    delegate->clickBtnContinue();
}
