/*
 * Builds the level grid and starts the level that is picked. init() makes the buttons, the number
 * labels and the locks in local arrays that own them, while the member arrays keep plain pointers.
 * The stored progress then decides whether label or lock goes onto a button, and the buttons move
 * into one menu at the end. A touch goes through the handler table to a numbered callback and on
 * to startLevel(), which records the level before opening the next screen.
 */
#include "screens/LevelScene.h"

#include <string>

#include "app/GameState.h"
#include "engine/Store.h"
#include "play/GamePlayScene.h"
#include "replay/StoredKeys.h"
#include "screens/QuickRunFirstScreen.h"
#include "screens/ScreenFrame.h"

namespace {

using Handler = void (LevelScene::*)(engine::Node*);

// Index i holds the callback of level i + 1, so the order matters. With fewer entries than
// LevelCount this still compiles and the rest become null member pointers, which must not be
// called: a higher LevelCount needs more entries here and more rows below.
constexpr std::array<Handler, LevelScene::LevelCount> levelHandlers{
    &LevelScene::levelBtnCallback1,  &LevelScene::levelBtnCallback2,
    &LevelScene::levelBtnCallback3,  &LevelScene::levelBtnCallback4,
    &LevelScene::levelBtnCallback5,  &LevelScene::levelBtnCallback6,
    &LevelScene::levelBtnCallback7,  &LevelScene::levelBtnCallback8,
    &LevelScene::levelBtnCallback9,  &LevelScene::levelBtnCallback10,
    &LevelScene::levelBtnCallback11, &LevelScene::levelBtnCallback12,
    &LevelScene::levelBtnCallback13, &LevelScene::levelBtnCallback14,
    &LevelScene::levelBtnCallback15, &LevelScene::levelBtnCallback16,
    &LevelScene::levelBtnCallback17, &LevelScene::levelBtnCallback18,
    &LevelScene::levelBtnCallback19, &LevelScene::levelBtnCallback20,
};

// Columns lie 1.2 button widths apart, symmetric about the middle; rows 1.2
// button heights apart, the top row 4 heights below the top edge. A portrait
// phone draws the columns in (ScreenFrame::rowX).
constexpr std::array<double, 4> columnOffsets{-1.8, -0.6, 0.6, 1.8};
constexpr std::array<double, 5> rowDepths{4.0, 5.2, 6.4, 7.6, 8.8};

}  // namespace

std::unique_ptr<engine::Scene> LevelScene::createScene() {
    return Screen::sceneWith<LevelScene>();
}

bool LevelScene::init() {
    if (!Screen::init()) return false;
    const engine::Size win = ScreenFrame::windowSize();

    ScreenFrame::addBackground(*this, win);

    auto title = engine::Label::create("Level", "Arial", 20);
    title->setColor(ScreenFrame::TextColour);
    title->setPosition(win.width / 2, win.height - 2 * title->contentSize().height);
    addChild(std::move(title));

    std::array<std::unique_ptr<engine::ImageButton>, LevelCount> buttons;
    for (int i = 0; i < LevelCount; ++i) {
        const Handler handler = levelHandlers[i];
        // The lambda copies the handler, because the loop's own variable is gone by the time a
        // touch arrives.
        buttons[i] = ScreenFrame::makeButton(
            "Levelbtn.png", [this, handler](engine::Node* s) { (this->*handler)(s); });
        const engine::Size b = buttons[i]->contentSize();
        // Four to a row, from the top left: level 7 has i = 6, so column 6 % 4 = 2 with offset
        // 0.6, and row 6 / 4 = 1 with depth 5.2.
        const double a = columnOffsets[i % 4];
        const double depth = rowDepths[i / 4];
        buttons[i]->setPosition(ScreenFrame::rowX(win, a, b.width, columnOffsets.back()),
                                static_cast<float>(win.height - depth * b.height));
        levelButtons[i] = buttons[i].get();
    }

    std::array<std::unique_ptr<engine::Label>, LevelCount> labels;
    for (int i = 0; i < LevelCount; ++i) {
        const engine::Size b = buttons[i]->contentSize();
        labels[i] = engine::Label::create(std::to_string(i + 1), "Arial", 14);
        labels[i]->setPosition(b.width / 2, b.height / 2);
        levelLabels[i] = labels[i].get();
    }

    std::array<std::unique_ptr<engine::Sprite>, LevelCount> locks;
    // Starts at 1, so locks[0] stays null; level 1 always counts as open below, and its lock is
    // never used.
    for (int i = 1; i < LevelCount; ++i) {
        const engine::Size b = buttons[i]->contentSize();
        locks[i] = engine::Sprite::create("lock.png");
        locks[i]->setPosition(b.width / 2, b.height / 2);
        levelLocks[i] = locks[i].get();
    }

    // A missing key reads 0, and a damaged one is taken as it is: anything
    // below 2 leaves level 1 alone open, anything from 20 up opens them all.
    const int explored = engine::Store::instance().getInteger(StoredKeys::LevelExplored);
    for (int i = 0; i < LevelCount; ++i) {
        const int level = i + 1;
        // With 5 stored, levels 1 to 5 open and 6 to 20 keep their locks.
        const bool open = level == 1 || explored >= level;
        if (open) {
            buttons[i]->addChild(std::move(labels[i]));
            // The unused lock stays in the local array and is destroyed when init() returns, so
            // the plain pointer to it is cleared. The same goes for the label of a closed level.
            levelLocks[i] = nullptr;
        } else {
            buttons[i]->addChild(std::move(locks[i]));
            levelLabels[i] = nullptr;
        }
        buttons[i]->setEnabled(open);
    }

    auto menu = engine::Menu::create();
    // The move hands over ownership but leaves the object where it is, so levelButtons stays valid
    // while buttons[i] is null from here on. Whatever reads or changes a button through this array
    // has to come earlier.
    for (auto& button : buttons) menu->addButton(std::move(button));
    menu->setPosition(0, 0);
    addChild(std::move(menu));

    return true;
}

// The mode is already Quick Run, set on mode selection; only the level changes.
// Level 1 first explains the two-colour control.
void LevelScene::startLevel(int level) {
    // Set before either screen is made, as neither is passed the level; the instruction screen
    // goes on to play without setting it again.
    GameState::getInstance()->setLevel(level);
    if (level == 1)
        ScreenFrame::leaveFor(QuickRunFirstScreen::createScene());
    else
        ScreenFrame::leaveFor(GamePlayScene::createScene());
}

void LevelScene::levelBtnCallback1(engine::Node*) { startLevel(1); }
void LevelScene::levelBtnCallback2(engine::Node*) { startLevel(2); }
void LevelScene::levelBtnCallback3(engine::Node*) { startLevel(3); }
void LevelScene::levelBtnCallback4(engine::Node*) { startLevel(4); }
void LevelScene::levelBtnCallback5(engine::Node*) { startLevel(5); }
void LevelScene::levelBtnCallback6(engine::Node*) { startLevel(6); }
void LevelScene::levelBtnCallback7(engine::Node*) { startLevel(7); }
void LevelScene::levelBtnCallback8(engine::Node*) { startLevel(8); }
void LevelScene::levelBtnCallback9(engine::Node*) { startLevel(9); }
void LevelScene::levelBtnCallback10(engine::Node*) { startLevel(10); }
void LevelScene::levelBtnCallback11(engine::Node*) { startLevel(11); }
void LevelScene::levelBtnCallback12(engine::Node*) { startLevel(12); }
void LevelScene::levelBtnCallback13(engine::Node*) { startLevel(13); }
void LevelScene::levelBtnCallback14(engine::Node*) { startLevel(14); }
void LevelScene::levelBtnCallback15(engine::Node*) { startLevel(15); }
void LevelScene::levelBtnCallback16(engine::Node*) { startLevel(16); }
void LevelScene::levelBtnCallback17(engine::Node*) { startLevel(17); }
void LevelScene::levelBtnCallback18(engine::Node*) { startLevel(18); }
void LevelScene::levelBtnCallback19(engine::Node*) { startLevel(19); }
void LevelScene::levelBtnCallback20(engine::Node*) { startLevel(20); }
