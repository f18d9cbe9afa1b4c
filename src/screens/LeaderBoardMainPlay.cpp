#include "screens/LeaderBoardMainPlay.h"

#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/Label.h"
#include "screens/LeaderboardPanel.h"
#include "screens/ScreenFrame.h"

namespace {

// As the score picker does: the mode goes into the game state, and the panel
// reads it from there.
void openBoard(int mode) {
    GameState::getInstance()->setMode(mode);
    ScreenFrame::leaveFor(LeaderboardPanel::createScene());
}

}  // namespace

std::unique_ptr<engine::Scene> LeaderBoardMainPlay::createScene() {
    return Screen::sceneWith<LeaderBoardMainPlay>();
}

bool LeaderBoardMainPlay::init() {
    if (!Screen::init()) return false;
    if (!ScreenFrame::buildModeScreen(*this)) return false;
    // Told apart from Play's mode selection by its title, over the column,
    // as high as the level selection's.
    const engine::Size win = ScreenFrame::windowSize();
    auto title = engine::Label::create(kTitle, "Arial", 20);
    title->setColor(ScreenFrame::TextColour);
    title->setPosition(ScreenFrame::columnX(win), win.height - 2 * title->contentSize().height);
    addChild(std::move(title));
    return true;
}

void LeaderBoardMainPlay::quickBtnCallback(engine::Node*) { openBoard(GameMode::QuickRun); }
void LeaderBoardMainPlay::classicBtnCallback(engine::Node*) { openBoard(GameMode::Classic); }
void LeaderBoardMainPlay::casualBtnCallback(engine::Node*) { openBoard(GameMode::Casual); }
