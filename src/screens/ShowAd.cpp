#include "screens/ShowAd.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "screens/GameOverPanel.h"
#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> ShowAd::createScene() { return Screen::sceneWith<ShowAd>(); }

bool ShowAd::init() {
    if (!Screen::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();

    auto question = ScreenFrame::makeParagraph("");
    questionLabel = question.get();
    setLabel();
    ScreenFrame::placeParagraph(*question, win);

    auto background = Screen::makeBackground(win);

    auto yes = ScreenFrame::makeButton("yes.png", [this](engine::Node* s) { yesBtnCallback(s); });
    yes->setPosition(win.width / 2, win.height / 2);
    auto no = ScreenFrame::makeButton("No.png", [this](engine::Node* s) { noBtnCallback(s); });
    no->setPosition(win.width / 2,
                    static_cast<float>(yes->position().y - 1.2 * yes->contentSize().height));

    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(yes));
    buttons.push_back(std::move(no));

    // The question is drawn over the background and the buttons.
    addChild(std::move(background));
    addChild(ScreenFrame::makeMenu(std::move(buttons)));
    addChild(std::move(question));

    return true;
}

void ShowAd::setLabel() {
    switch (GameState::getInstance()->getMode()) {
        case GameMode::QuickRun:
            questionLabel->setText(
                "Do you want to watch video to get more energy to continue Playing same level?");
            break;
        case GameMode::Classic:
            questionLabel->setText("Do you want to watch video to get more lives?");
            break;
        case GameMode::Casual:
            questionLabel->setText("Do you want to watch video to continue Playing?");
            break;
        default:
            break;  // no mode chosen: no question, the buttons still work
    }
}

// Touches outside the buttons are claimed and ignored; the buttons get theirs
// through the menu in front.
void ShowAd::onEnter() {
    engine::Layer::onEnter();
    listenForTouches(false);
}

bool ShowAd::onTouchBegan(const engine::Touch&) { return true; }
void ShowAd::onTouchMoved(const engine::Touch&) {}
void ShowAd::onTouchEnded(const engine::Touch&) {}

// There is no video to play through the host yet, so yes leaves everything as
// it is.
void ShowAd::yesBtnCallback(engine::Node*) {}

// The mode stays, so the panel shows the scores of the game that led here.
void ShowAd::noBtnCallback(engine::Node*) { ScreenFrame::leaveFor(GameOverPanel::createScene()); }
