/*
 * Holds the layout sums and building steps that the menu screens share. The column and row helpers
 * start from the fixed window size and pull buttons inward when the director reports a narrower
 * visible area. The make functions return objects the caller still owns; the add and build
 * functions hand them to the layer and return a plain pointer into it.
 */
#include "screens/ScreenFrame.h"

#include <algorithm>

#include "app/Screen.h"
#include "engine/Director.h"

namespace ScreenFrame {

engine::Size windowSize() { return engine::Director::instance().winSize(); }

// For a window 480 wide this gives 480 / 1.8, about 266.67.
float columnX(engine::Size win) { return static_cast<float>(static_cast<double>(win.width) / 1.8); }

float columnX(engine::Size win, float width) {
    const engine::Director& director = engine::Director::instance();
    const float right = director.visibleOrigin().x + director.visibleSize().width;
    // With the visible area ending at x 330, a button 140 wide is drawn in to 330 - 70 = 260,
    // while one 100 wide could go to 280 and so stays at 266.67.
    return std::min(columnX(win), right - width / 2);
}

float rowX(engine::Size win, double a, float width, double outermost) {
    // The farthest a button's centre may lie from the middle and still show whole, taking the
    // visible area as centred on the window. With 180 visible and buttons 60 wide, room is 90 - 30
    // = 60. The outer offset 1.8 * 60 = 108 is too far and shrinks to 60, and the inner 0.6 * 60 =
    // 36 shrinks by the same ratio to 20.
    const double room = engine::Director::instance().visibleSize().width / 2.0 - width / 2.0;
    double offset = a * width;
    if (room < outermost * width) offset *= room / (outermost * width);
    return static_cast<float>(win.width / 2 + offset);
}

engine::Sprite* addBackground(engine::Layer& layer, engine::Size win) {
    return layer.addChild(Screen::makeBackground(win));
}

std::unique_ptr<engine::ImageButton> makeButton(const std::string& picture,
                                                engine::ImageButton::Handler handler) {
    return engine::ImageButton::create(picture, picture, std::move(handler));
}

std::unique_ptr<engine::Menu> makeMenu(std::vector<std::unique_ptr<engine::ImageButton>> buttons) {
    auto menu = engine::Menu::create();
    for (auto& button : buttons) menu->addButton(std::move(button));
    menu->setPosition(0, 0);
    return menu;
}

engine::Menu* addModeColumn(engine::Layer& layer, engine::Size win,
                            engine::ImageButton::Handler quick,
                            engine::ImageButton::Handler classic,
                            engine::ImageButton::Handler casual) {
    auto quickButton = makeButton("Quickrun.png", std::move(quick));
    float h = quickButton->contentSize().height;
    // The centres lie 2.5, 1.5 and 0.5 heights above the bottom edge: 100, 60 and 20 for pictures
    // 40 high. As h is read again for each button, the rows touch exactly only when the pictures
    // are equally high.
    quickButton->setPosition(columnX(win, quickButton->contentSize().width), 3 * h - h / 2);

    auto classicButton = makeButton("classic.png", std::move(classic));
    h = classicButton->contentSize().height;
    classicButton->setPosition(columnX(win, classicButton->contentSize().width), h + h - h / 2);

    auto casualButton = makeButton("casual.png", std::move(casual));
    h = casualButton->contentSize().height;
    casualButton->setPosition(columnX(win, casualButton->contentSize().width), h - h / 2);

    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(quickButton));
    buttons.push_back(std::move(classicButton));
    buttons.push_back(std::move(casualButton));
    return layer.addChild(makeMenu(std::move(buttons)));
}

std::unique_ptr<engine::Label> makeParagraph(const std::string& text) {
    return engine::Label::create(text, "Helvetica", 10, {130, 200}, engine::HAlign::Center,
                                 engine::VAlign::Top);
}

void placeParagraph(engine::Label& label, engine::Size win) {
    label.setPosition(win.width / 2, static_cast<float>(static_cast<double>(win.height) / 2.2));
    label.setColor(TextColour);
}

engine::Label* buildInstructions(engine::Layer& layer, engine::Size win, const std::string& text,
                                 engine::ImageButton::Handler onContinue) {
    auto paragraph = makeParagraph(text);
    placeParagraph(*paragraph, win);
    auto background = Screen::makeBackground(win);
    auto continueButton = makeButton("continue.png", std::move(onContinue));
    continueButton->setPosition(win.width / 2, win.height / 3);
    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(continueButton));
    auto menu = makeMenu(std::move(buttons));

    // The order of adding sets what is drawn over what, so the background has to go in first and
    // the paragraph last.
    layer.addChild(std::move(background));
    layer.addChild(std::move(menu));
    return layer.addChild(std::move(paragraph));
}

void leaveFor(std::unique_ptr<engine::Scene> next) {
    // A null scene is passed on unchecked here, so keeping the current screen in that case rests
    // on replaceScene().
    engine::Director::instance().replaceScene(std::move(next));
}

}  // namespace ScreenFrame
