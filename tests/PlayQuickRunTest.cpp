// Quick Run's levels: goals, speed values and their diagnostic lines, the
// energy carried from level to level, what is stored, and the end of a run.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "play/GamePlayScene.h"
#include "replay/StoredKeys.h"
#include "screens/GameOverPanel.h"
#include "support/GameFixture.h"
#include "support/PopupTexts.h"
#include "support/StdoutCapture.h"

using namespace testing_support;

namespace {

void arrive(PlayField& field, int colour) {
    auto candy = engine::Sprite::create(ColourTag::candyPicture(colour));
    candy->setTag(colour);
    field.monsterMoveFinished(field.addChild(std::move(candy)));
}

// The speed values a run holds, as its diagnostic lines print them.
std::string speeds(const GamePlayScene& field) {
    std::ostringstream s;
    s << field.spawnInterval << " " << field.fallDuration << " " << field.entryPoints;
    return s.str();
}

}  // namespace

class PlayQuickRun : public GameTest {
protected:
    GamePlayScene* start(int level) {
        GameState::getInstance()->setLevel(level);
        runScene(GamePlayScene::createScene());
        return screen<GamePlayScene>();
    }
};

TEST_F(PlayQuickRun, LevelGoals) {
    struct Case {
        int level, green, purple, orange;
        bool completed;
    };
    const Case cases[] = {
        {1, 19, 0, 0, false},     {1, 10, 10, 0, true},      {5, 100, 99, 0, false},
        {5, 100, 100, 0, true},   {10, 0, 0, 200, true},     {11, 0, 30, 30, false},
        {11, 20, 0, 0, true},     {12, 30, 30, 19, false},   {12, 0, 0, 20, true},
        {13, 20, 19, 20, false},  {13, 0, 20, 0, true},      {14, 100, 100, 19, false},
        {14, 20, 20, 20, true},   {15, 50, 49, 50, false},   {15, 50, 50, 50, true},
        {19, 449, 0, 0, false},   {19, 0, 0, 450, true},     {20, 999, 999, 999, false},
        {0, 999, 999, 999, false}, {21, 999, 999, 999, false},
    };
    auto* field = start(1);
    auto& director = engine::Director::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level) + " " + std::to_string(c.green) + "/" +
                     std::to_string(c.purple) + "/" + std::to_string(c.orange));
        field->greenCaught = c.green;
        field->purpleCaught = c.purple;
        field->orangeCaught = c.orange;
        EXPECT_EQ(field->isLevelCompleted(c.level), c.completed);
        EXPECT_EQ(field->popup != nullptr, c.completed);
        EXPECT_EQ(director.isPaused(), c.completed);
        if (field->popup) field->clickBtnContinue();
    }
}

// Every popup text, and the speed values held at each level of a climb from
// level 1: a level-up lowers a value while it is not yet below its limit.
TEST_F(PlayQuickRun, AClimbFromLevelOne) {
    StdoutCapture out;
    auto* field = start(1);
    const char* held[] = {"1 3.4 2",    "0.96 3.2 3", "0.92 3 4",   "0.88 2.8 5",
                          "0.84 2.6 6", "0.8 2.4 7",  "0.76 2.2 8", "0.72 2 8"};
    std::vector<std::string> expectedLines{"SpeedTimer : 1 AttackSpeed : 3.4 Randomness : 2"};
    for (int level = 1; level <= 19; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        const std::string before = level <= 8 ? held[level - 1] : "0.68 1.8 8";
        EXPECT_EQ(speeds(*field), before);
        field->greenCaught = field->purpleCaught = field->orangeCaught = 450;
        field->updateGameLevel(0);
        ASSERT_NE(field->popup, nullptr);
        EXPECT_EQ(field->popup->goalLabel->text(), popupTexts[level - 1]);
        EXPECT_EQ(field->level, level + 1);
        std::istringstream values(before);
        std::string spawn, fall, rows;
        values >> spawn >> fall >> rows;
        expectedLines.push_back("LEVEL : " + std::to_string(level) + " SpeedTimer : " + spawn +
                                " MAXATTACKSPEED : " + fall + " random : " + rows);
        field->clickBtnContinue();
    }
    EXPECT_EQ(speeds(*field), "0.68 1.8 8");
    EXPECT_EQ(field->levelLabel->text(), "Level : 20");
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::LevelExplored), 20);
    // The spawn timer keeps the start level's interval to the end.
    EXPECT_FLOAT_EQ(field->scheduledInterval("addMonster"), 1.0f);
    // Level 20 is endless.
    field->greenCaught = field->purpleCaught = field->orangeCaught = 10000;
    field->updateGameLevel(0);
    EXPECT_EQ(field->level, 20);
    EXPECT_EQ(field->popup, nullptr);
    EXPECT_EQ(out.lines(), expectedLines);

    // Re-arming takes the lowered interval on the timers already running;
    // a second spawn timer beside the first would double the candies.
    const std::size_t timers = engine::Scheduler::current()->size();
    field->continueBtnCallback(nullptr);
    EXPECT_FLOAT_EQ(field->scheduledInterval("addMonster"), 0.68f);
    EXPECT_FLOAT_EQ(field->scheduledInterval("updateGameLevel"), 0.02f);
    EXPECT_EQ(engine::Scheduler::current()->size(), timers);
}

// The line shows the values before their limits; play uses the limited ones.
TEST_F(PlayQuickRun, StartsAtNineAndTwentyPlayAtTheLimits) {
    struct Case {
        int level;
        const char* line;
    };
    const Case cases[] = {
        {9, "SpeedTimer : 0.68 AttackSpeed : 1.8 Randomness : 10"},
        {20, "SpeedTimer : 0.24 AttackSpeed : -0.4 Randomness : 21"},
    };
    for (const Case& c : cases) {
        StdoutCapture out;
        auto* field = start(c.level);
        EXPECT_EQ(out.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(speeds(*field), "0.7 1.8 8");
        EXPECT_FLOAT_EQ(field->scheduledInterval("addMonster"), 0.7f);
        EXPECT_EQ(field->energy, 100);
        steps(42);  // 0.7 s: one candy, falling for 1.8 s
        ASSERT_EQ(field->fallingCandyCount(), 1u);
        EXPECT_NEAR(field->nextArrival()->secondsLeft, 1.8, 1e-3);
    }
    // A stored 0.7 is below 0.7, so a level-up from 9 keeps it.
    StdoutCapture out;
    auto* field = start(9);
    field->greenCaught = 150;
    field->updateGameLevel(0);
    EXPECT_EQ(out.lines().back(), "LEVEL : 9 SpeedTimer : 0.7 MAXATTACKSPEED : 1.8 random : 8");
    EXPECT_EQ(speeds(*field), "0.7 1.8 8");
}

// The game state takes any level; the ends of int give their values without
// overflowing, and a field far below level 1 plays at level 1's speeds (its
// line still tells the values before the limits).
TEST_F(PlayQuickRun, LevelsAtTheEndsOfIntWorkOutWithoutOverflow) {
    struct Case {
        int level;
        const char* line;
        const char* speeds;
    };
    const Case cases[] = {
        {INT_MAX, "SpeedTimer : -8.58993e+07 AttackSpeed : -4.29497e+08 Randomness : 2147483648",
         "0.7 1.8 8"},
        {INT_MIN, "SpeedTimer : 8.58993e+07 AttackSpeed : 4.29497e+08 Randomness : -2147483647",
         "1 3.4 -2147483647"},
        {0, "SpeedTimer : 1.04 AttackSpeed : 3.6 Randomness : 1", "1 3.4 1"},
    };
    for (const Case& c : cases) {
        StdoutCapture out;
        auto* field = start(c.level);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(out.lines(), std::vector<std::string>{c.line});
        EXPECT_EQ(speeds(*field), c.speeds);
        steps(120);
        EXPECT_EQ(field->level, c.level);
    }
}

// Left alone (the monster green), a run from any start level ends within a
// minute: the candies that aren't green are missed until the energy is
// spent. Far below level 1 the candies once came years apart and the run
// never ended.
TEST_F(PlayQuickRun, ARunLeftAloneEndsFromAnyStartLevel) {
    for (int level : {INT_MIN, -1000, 0, 1, 21, INT_MAX}) {
        SCOPED_TRACE(level);
        auto* field = start(level);
        ASSERT_NE(field, nullptr);
        testing_support::seconds(60);
        EXPECT_EQ(testing_support::screen<GamePlayScene>(), nullptr) << "still playing";
        EXPECT_NE(testing_support::screen<GameOverPanel>(), nullptr);
    }
}

// Through the real timers: the 20th catch is noticed at the next tick.
TEST_F(PlayQuickRun, CompletingALevelPausesUnderThePopupWithTheCountsReset) {
    auto* field = start(1);
    field->setMonsterColour(ColourTag::Purple);
    for (int i = 0; i < 19; ++i) arrive(*field, i % 2 ? ColourTag::Green : ColourTag::Purple);
    // Only the purple ones were caught; catch green too.
    field->setMonsterColour(ColourTag::Green);
    for (int i = 0; i < 9; ++i) arrive(*field, ColourTag::Green);
    EXPECT_EQ(field->purpleCaught, 10);
    EXPECT_EQ(field->greenCaught, 9);
    EXPECT_EQ(field->energy, 10);
    steps(3);
    EXPECT_EQ(field->popup, nullptr);
    EXPECT_EQ(field->greenCountLabel->text(), "9");
    EXPECT_EQ(field->purpleCountLabel->text(), "10");

    arrive(*field, ColourTag::Green);
    steps(2);  // the level timer ticks every 0.02 s
    ASSERT_NE(field->popup, nullptr);
    EXPECT_TRUE(engine::Director::instance().isPaused());
    EXPECT_EQ(field->popup->goalLabel->text(), "Catch 40 Candies to complete Next Level!");
    for (auto* label : {field->greenCountLabel, field->purpleCountLabel, field->orangeCountLabel})
        EXPECT_EQ(label->text(), "0");
    EXPECT_EQ(field->greenCaught + field->purpleCaught + field->orangeCaught, 0);
    EXPECT_EQ(field->levelLabel->text(), "Level : 2");
    EXPECT_EQ(field->score, 20);
    // Energy carries over, and the bar shows it.
    EXPECT_EQ(field->energy, 10);
    EXPECT_EQ(field->energyBar->percentage(), 10);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::LevelExplored), 2);
    EXPECT_EQ(field->popup->z(), 2);
}

TEST_F(PlayQuickRun, LevelReachedIsNeverLowered) {
    engine::Store::instance().setInteger(StoredKeys::LevelExplored, 12);
    auto* field = start(3);
    field->greenCaught = 100;
    field->updateGameLevel(0);
    EXPECT_EQ(field->level, 4);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::LevelExplored), 12);
}

TEST_F(PlayQuickRun, TheRunEndsAtTheTickAfterTheTenthMiss) {
    engine::Store::instance().setInteger(StoredKeys::HighScore, 50);
    auto* field = start(4);
    field->score = 30;
    StdoutCapture out;
    for (int i = 0; i < 10; ++i) arrive(*field, ColourTag::Purple);
    EXPECT_EQ(field->energy, 0);
    EXPECT_EQ(field->energyBar->percentage(), 0);
    steps(1);
    EXPECT_EQ(screen<GameOverPanel>(), nullptr);
    steps(1);
    EXPECT_EQ(out.lines(), std::vector<std::string>{"Local Score : 30"});
    EXPECT_NE(screen<GameOverPanel>(), nullptr);
    EXPECT_EQ(GameState::getInstance()->getLocalScore(), 30);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::HighScore), 50);
}

// A level completed in the very tick that finds the energy spent: the popup
// has paused play, but the run is over, and the next game must not start
// frozen.
TEST_F(PlayQuickRun, ARunEndingUnderAFreshPopupLeavesTheEngineRunning) {
    auto* field = start(2);
    field->setMonsterColour(ColourTag::Green);
    for (int i = 0; i < 39; ++i) arrive(*field, ColourTag::Green);
    for (int i = 0; i < 10; ++i) arrive(*field, ColourTag::Purple);
    arrive(*field, ColourTag::Green);
    steps(2);
    EXPECT_NE(screen<GameOverPanel>(), nullptr);
    EXPECT_FALSE(engine::Director::instance().isPaused());
    EXPECT_EQ(GameState::getInstance()->getLocalScore(), 40);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::LevelExplored), 3);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::HighScore), 40);
}
