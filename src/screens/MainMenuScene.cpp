#include "screens/MainMenuScene.h"

#include "app/AdmobHelper.h"
#include "engine/TouchListener.h"
#include "screens/LeaderBoardMainPlay.h"
#include "screens/MainPlayScene.h"
#include "screens/ScoresMainPlay.h"
#include "screens/ScreenFrame.h"

std::unique_ptr<engine::Scene> MainMenuScene::createScene() {
    return Screen::sceneWith<MainMenuScene>();
}

bool MainMenuScene::init() {
    if (!Screen::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();
    ScreenFrame::addBackground(*this, win);

    // Every row of the column is measured by the play picture, so the scores
    // button sits right under play whatever its own picture's height.
    auto play = ScreenFrame::makeButton("play.png", [this](engine::Node* s) { playBtnCallback(s); });
    const float h = play->contentSize().height;
    const float x = ScreenFrame::columnX(win, play->contentSize().width);
    play->setPosition(x, 3 * h - h / 2);

    auto scores =
        ScreenFrame::makeButton("scores.png", [this](engine::Node* s) { scoreBtnCallback(s); });
    scores->setPosition(x, h + h - h / 2);

    // The leaderboard has the lowest row, under scores.
    auto leaderboard = ScreenFrame::makeButton(
        "Leaderboard.png", [this](engine::Node* s) { leaderboardBtnCallback(s); });
    leaderboard->setPosition(x, h - h / 2);

    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(play));
    buttons.push_back(std::move(scores));
    buttons.push_back(std::move(leaderboard));
    addChild(ScreenFrame::makeMenu(std::move(buttons)));

    // The menu is drawn in front of the layer and so is asked first: a touch
    // that begins on a button never gets here, and every other touch asks
    // for the advertisement again, once, when it begins.
    auto listener = engine::TouchListener::create(true);
    listener->onTouchBegan = [](const engine::Touch&) {
        AdmobHelper::showAd();
        return true;
    };
    addTouchListener(std::move(listener));
    return true;
}

void MainMenuScene::playBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(MainPlayScene::createScene());
}

void MainMenuScene::scoreBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(ScoresMainPlay::createScene());
}

void MainMenuScene::leaderboardBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(LeaderBoardMainPlay::createScene());
}
