#include "screens/GameOverPanel.h"

#include <string>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "app/StoredKeys.h"
#include "engine/Label.h"
#include "engine/Store.h"
#include "screens/MainMenuScene.h"
#include "screens/ScreenFrame.h"

namespace {

std::unique_ptr<engine::Label> makeScoreLine(const std::string& text, engine::Size win,
                                             double divisor) {
    auto label = engine::Label::create("", "Arial", 14, {0, 0}, engine::HAlign::Center,
                                       engine::VAlign::Top);
    label->setPosition(win.width / 2, static_cast<float>(static_cast<double>(win.height) / divisor));
    label->setColor(ScreenFrame::TextColour);
    label->setText(text);
    return label;
}

}  // namespace

std::unique_ptr<engine::Scene> GameOverPanel::createScene() {
    return Screen::sceneWith<GameOverPanel>();
}

bool GameOverPanel::init() {
    if (!Screen::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();

    ScreenFrame::addBackground(*this, win);

    // Only the mode's own key is read; before any mode is chosen there is
    // nothing to show and both lines stay empty.
    std::string recent;
    std::string best;
    const GameState* state = GameState::getInstance();
    int last = 0;
    const char* key = nullptr;
    switch (state->getMode()) {
        case GameMode::QuickRun:
            last = state->getLocalScore();
            key = StoredKeys::HighScore;
            break;
        case GameMode::Classic:
            last = state->getClassicLocalScore();
            key = StoredKeys::ClassicHighScore;
            break;
        case GameMode::Casual:
            last = state->getCasualLocalScore();
            key = StoredKeys::CasualHighScore;
            break;
        default:
            break;
    }
    if (key) {
        recent = "Recent Score : " + std::to_string(last);
        best = "High Score : " + std::to_string(engine::Store::instance().getInteger(key));
    }

    // The best line stands above the recent one.
    addChild(makeScoreLine(recent, win, 1.7));
    addChild(makeScoreLine(best, win, 1.5));

    auto mainMenu =
        ScreenFrame::makeButton("Mainmenu.png", [this](engine::Node* s) { mainmenuBtnCallback(s); });
    const float h = mainMenu->contentSize().height;
    mainMenu->setPosition(ScreenFrame::columnX(win, mainMenu->contentSize().width), h + h - h / 2);
    std::vector<std::unique_ptr<engine::ImageButton>> buttons;
    buttons.push_back(std::move(mainMenu));
    addChild(ScreenFrame::makeMenu(std::move(buttons)));

    return true;
}

void GameOverPanel::mainmenuBtnCallback(engine::Node*) {
    ScreenFrame::leaveFor(MainMenuScene::createScene());
}
