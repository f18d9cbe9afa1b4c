// Level selection: the grid, the locks from the level reached, and where an
// open level leads.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "play/GamePlayScene.h"
#include "replay/StoredKeys.h"
#include "screens/LevelScene.h"
#include "screens/QuickRunFirstScreen.h"
#include "screens/ScreenFrame.h"
#include "support/GameFixture.h"

using namespace testing_support;

namespace {

// The twenty level buttons in menu order.
std::vector<engine::ImageButton*> levelButtons() {
    std::vector<engine::ImageButton*> out;
    // Keeps the order allNodes gives, so level n is found at index n - 1, which the tests below
    // rely on.
    for (auto* node : allNodes())
        if (auto* b = dynamic_cast<engine::ImageButton*>(node)) out.push_back(b);
    return out;
}

// The value is stored before the scene is created because the locks are settled as the scene is
// built. With nullopt the key is left unwritten, so the scene meets a missing value. The step
// afterwards lets the scene run before a test looks at it.
void openLevelScene(std::optional<int> explored) {
    if (explored) engine::Store::instance().setInteger(StoredKeys::LevelExplored, *explored);
    runScene(LevelScene::createScene());
    steps(1);
}

}  // namespace

class LevelSceneTest : public GameTest {};

TEST_F(LevelSceneTest, TitleAndGridOfTwentyButtons) {
    openLevelScene(20);
    auto* layer = screen<LevelScene>();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isKeyboardEnabled());
    const auto children = layer->children();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(static_cast<engine::Sprite*>(children[0])->picture(), "pBackground.png");

    auto* title = dynamic_cast<engine::Label*>(children[1]);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Level");
    EXPECT_EQ(title->font(), "Arial");
    EXPECT_EQ(title->fontSize(), 20);
    EXPECT_EQ(title->color(), ScreenFrame::TextColour);
    ASSERT_GT(title->contentSize().height, 0);
    // The title sits two of its own heights below the top edge at 320, whatever the font measures.
    EXPECT_FLOAT_EQ(title->worldPosition().y, 320 - 2 * title->contentSize().height);
    EXPECT_FLOAT_EQ(title->worldPosition().x, 240);

    const auto buttons = levelButtons();
    ASSERT_EQ(buttons.size(), 20u);
    ASSERT_EQ(buttons[0]->contentSize(), (engine::Size{40, 30}));
    // Levels run left to right, then top to bottom.
    const struct {
        int level;
        float x, y;
    } expected[] = {{1, 168, 200}, {2, 216, 200}, {4, 312, 200},
                    {5, 168, 164}, {17, 168, 56}, {20, 312, 56}};
    // Columns are 48 apart and rows 36 apart. Level 17 is index 16, so row 4 and column 0, giving
    // x 168 and y 200 - 4 * 36 = 56. The outer columns, 168 and 312, lie evenly about 240.
    for (const auto& e : expected) {
        SCOPED_TRACE(e.level);
        const engine::Vec2 at = buttons[e.level - 1]->worldPosition();
        EXPECT_NEAR(at.x, e.x, 1e-3);
        EXPECT_NEAR(at.y, e.y, 1e-3);
        EXPECT_EQ(buttons[e.level - 1]->normalPicture(), "Levelbtn.png");
        EXPECT_EQ(buttons[e.level - 1]->selectedPicture(), "Levelbtn.png");
    }
}

TEST_F(LevelSceneTest, LevelsUpToTheOneReachedAreOpenTheRestLocked) {
    // The number of open levels is held between 1 and 20: a missing value, 0 and -4 still open
    // level 1, and 250 opens 20, not more.
    const struct {
        const char* name;
        std::optional<int> explored;
        int open;
    } cases[] = {
        {"never stored", std::nullopt, 1}, {"0", 0, 1},   {"negative", -4, 1},
        {"1", 1, 1},                       {"7", 7, 7},   {"19", 19, 19},
        {"20", 20, 20},                    {"beyond", 250, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setUpGame();
        openLevelScene(c.explored);
        const auto buttons = levelButtons();
        ASSERT_EQ(buttons.size(), 20u);
        for (int level = 1; level <= 20; ++level) {
            SCOPED_TRACE(level);
            auto* b = buttons[level - 1];
            const bool open = level <= c.open;
            EXPECT_EQ(b->isEnabled(), open);
            // One child per button: the number when open, the lock when not, never both. Its place
            // (20, 15) is the middle of the 40 by 30 button.
            ASSERT_EQ(b->childCount(), 1u);
            auto* mark = b->children()[0];
            EXPECT_EQ(mark->position(), (engine::Vec2{20, 15}));
            if (open) {
                auto* label = dynamic_cast<engine::Label*>(mark);
                ASSERT_NE(label, nullptr);
                EXPECT_EQ(label->text(), std::to_string(level));
                EXPECT_EQ(label->font(), "Arial");
                EXPECT_EQ(label->fontSize(), 14);
                EXPECT_EQ(label->color(), (engine::Color3{255, 255, 255}));
            } else {
                auto* lock = dynamic_cast<engine::Sprite*>(mark);
                ASSERT_NE(lock, nullptr);
                EXPECT_EQ(lock->picture(), "lock.png");
            }
        }
    }
}

TEST_F(LevelSceneTest, LockedLevelIgnoresTaps) {
    openLevelScene(7);
    auto* shown = screen<LevelScene>();
    const engine::Vec2 eight = levelButtons()[7]->worldPosition();
    tap(eight.x, eight.y);
    // The same layer still runs and no scene waits to replace it, so the tap neither changed the
    // screen nor queued a change. The level stays 0 because none was chosen.
    EXPECT_EQ(screen<LevelScene>(), shown);
    EXPECT_FALSE(engine::Director::instance().hasPendingScene());
    EXPECT_EQ(GameState::getInstance()->getLevel(), 0);
}

TEST_F(LevelSceneTest, LevelOneGoesThroughTheInstructionsOthersStraightToPlay) {
    const struct {
        int level;
        bool instructions;
    } cases[] = {{1, true}, {2, false}, {7, false}, {20, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        setUpGame();
        GameState::getInstance()->setMode(GameMode::QuickRun);
        openLevelScene(20);
        // The position is copied out before the tap, which replaces the scene that owns the
        // button.
        const engine::Vec2 at = levelButtons()[c.level - 1]->worldPosition();
        tap(at.x, at.y);
        // Both checks run for every case, so exactly one of the two screens must be up.
        EXPECT_EQ(screen<QuickRunFirstScreen>() != nullptr, c.instructions);
        EXPECT_EQ(screen<GamePlayScene>() != nullptr, !c.instructions);
        EXPECT_EQ(GameState::getInstance()->getLevel(), c.level);
        EXPECT_EQ(GameState::getInstance()->getMode(), GameMode::QuickRun);
        // Choosing a lower level must not pull the stored progress down: picking level 1 leaves it
        // at 20.
        EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::LevelExplored), 20);
    }
}

TEST_F(LevelSceneTest, ALevelReachedMeanwhileOpensOnTheNextVisitOnly) {
    openLevelScene(3);
    engine::Store::instance().setInteger(StoredKeys::LevelExplored, 4);
    // The store now says 4, yet level 4 at index 3 stays locked, as the buttons keep the state
    // they were built with. Only the scene created next reads the new value.
    EXPECT_FALSE(levelButtons()[3]->isEnabled());
    runScene(LevelScene::createScene());
    steps(1);
    EXPECT_TRUE(levelButtons()[3]->isEnabled());
}
