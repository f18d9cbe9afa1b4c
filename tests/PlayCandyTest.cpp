// Candies: where they come from, their fall, catching and missing in the
// three modes, and the fire and bomb bursts that show it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "play/GameRandom.h"
#include "replay/StoredKeys.h"
#include "screens/GameOverPanel.h"
#include "support/GameFixture.h"

using namespace testing_support;

namespace {

// A candy of the given colour that has just reached the monster.
void arrive(PlayField& field, int colour) {
    auto candy = engine::Sprite::create(ColourTag::candyPicture(colour));
    candy->setTag(colour);
    field.monsterMoveFinished(field.addChild(std::move(candy)));
}

std::vector<engine::Sprite*> candiesOn(PlayField& field) {
    std::vector<engine::Sprite*> out;
    for (auto* child : field.children()) {
        auto* s = dynamic_cast<engine::Sprite*>(child);
        // The Quick Run icons are candies too, but never move.
        if (s && s->picture().rfind("candy-", 0) == 0 && s->runningActionCount() > 0)
            out.push_back(s);
    }
    return out;
}

std::vector<engine::Sprite*> burstsOn(PlayField& field) {
    std::vector<engine::Sprite*> out;
    for (auto* child : field.children())
        if (auto* s = dynamic_cast<engine::Sprite*>(child); s && child->runningActionCount() > 0 &&
                                                             s->picture().rfind("pngs/", 0) == 0)
            out.push_back(s);
    return out;
}

bool isScorePanel() { return screen<GameOverPanel>() != nullptr; }

}  // namespace

class PlayCandy : public GameTest {
protected:
    template <class T>
    T* start(int level = 1) {
        GameState::getInstance()->setLevel(level);
        if constexpr (std::is_same_v<T, GamePlayScene>)
            runScene(GamePlayScene::createScene());
        else if constexpr (std::is_same_v<T, ClassicPlay>)
            runScene(ClassicPlay::createScene());
        else
            runScene(CasualPlay::createScene());
        return screen<T>();
    }
    PlayField* startMode(int mode, int level) {
        if (mode == GameMode::QuickRun) return start<GamePlayScene>(level);
        if (mode == GameMode::Classic) return start<ClassicPlay>();
        return start<CasualPlay>();
    }
};

TEST_F(PlayCandy, EntryPointTable) {
    const engine::Vec2 expected[] = {{0, 640},   {480, 640}, {240, 320}, {120, 320}, {360, 640},
                                     {300, 320}, {60, 320},  {288, 320}, {288, 320}};
    for (int row = 1; row <= 9; ++row)
        EXPECT_EQ(PlayField::entryPointTable(row), expected[row - 1]) << row;
    EXPECT_EQ(PlayField::monsterPoint(), (engine::Vec2{240, 320.0f / 7}));
}

// One draw for the colour, then one for the entry point, straight from
// the game's random sequence; the fall takes fallDuration seconds of play and
// ends on the monster.
TEST_F(PlayCandy, ASpawnDrawsColourThenRowAndFallsForItsDuration) {
    auto* field = start<ClassicPlay>();
    GameRandom::jumpTo(2024);
    const long colourDraw = GameRandom::next();
    const long rowDraw = GameRandom::next();
    GameRandom::jumpTo(2024);
    steps(60);  // the spawn timer's first tick, at one second
    auto candies = candiesOn(*field);
    ASSERT_EQ(candies.size(), 1u);
    engine::Sprite* candy = candies[0];
    const int colour = static_cast<int>(colourDraw % 3) + 1;
    EXPECT_EQ(candy->tag(), colour);
    EXPECT_EQ(candy->picture(), ColourTag::candyPicture(colour));
    EXPECT_EQ(candy->position(), PlayField::entryPointTable(static_cast<int>(rowDraw % 2) + 1));

    field->setMonsterColour(colour);
    steps(203);  // 3.4 s is 204 steps
    EXPECT_EQ(field->fallingCandyCount(), 4u);  // one more every second
    EXPECT_EQ(field->score, 0);
    steps(1);
    EXPECT_EQ(field->score, 1);
    EXPECT_EQ(field->fallingCandyCount(), 3u);
    EXPECT_EQ(field->scoreLabel->text(), "Score : 1");
}

// Also: each start point is one of the level's first `entryPoints` rows.
TEST_F(PlayCandy, QuickRunDropsOrangeOnlyFromLevelSix) {
    for (int level : {5, 6}) {
        auto* field = start<GamePlayScene>(level);
        int seen[4] = {};
        std::vector<int> rowsSeen(9);
        for (int i = 0; i < 300; ++i) field->addMonster(0);
        for (auto* candy : candiesOn(*field)) {
            ++seen[candy->tag()];
            for (int row = 1; row <= 8; ++row)
                if (candy->position() == PlayField::entryPointTable(row)) {
                    ++rowsSeen[row];
                    break;
                }
        }
        for (int row = 1; row <= 8; ++row)
            EXPECT_EQ(rowsSeen[row] > 0, row <= level + 1) << "level " << level << " row " << row;
        EXPECT_GT(seen[ColourTag::Green], 0);
        EXPECT_GT(seen[ColourTag::Purple], 0);
        if (level == 5)
            EXPECT_EQ(seen[ColourTag::Orange], 0);
        else
            EXPECT_GT(seen[ColourTag::Orange], 0);
    }
}

// A level below 1 (a bad --level) leaves no entry point to draw from; the
// field falls back on the first instead of dividing by zero.
TEST_F(PlayCandy, AnImpossibleStartLevelStillDropsCandies) {
    auto* field = start<GamePlayScene>(-3);
    EXPECT_LT(field->entryPoints, 1);
    for (int i = 0; i < 5; ++i) field->addMonster(0);
    for (auto* candy : candiesOn(*field))
        EXPECT_EQ(candy->position(), PlayField::entryPointTable(1));
    seconds(5);
    EXPECT_NE(screen<GamePlayScene>(), nullptr);
}

// The colour at the moment of arrival decides: a finger lifted just before
// a purple candy lands turns the monster green and the candy is lost.
TEST_F(PlayCandy, TheColourAtArrivalDecides) {
    auto* field = start<CasualPlay>();
    field->setMonsterColour(ColourTag::Purple);
    field->addMonster(0);
    auto* candy = candiesOn(*field).at(0);
    candy->setTag(ColourTag::Purple);
    candy->setPicture(ColourTag::candyPicture(ColourTag::Purple));
    touchDown(100, 160);
    steps(200);
    EXPECT_EQ(field->monster->tag(), ColourTag::Purple);
    touchUp(100, 160);
    steps(4);
    EXPECT_EQ(field->score, 0);
    EXPECT_EQ(field->lives, 2);
}

TEST_F(PlayCandy, QuickRunCatchCountsOneColourAndMissCostsEnergy) {
    auto* field = start<GamePlayScene>(6);
    field->setMonsterColour(ColourTag::Orange);
    arrive(*field, ColourTag::Orange);
    EXPECT_EQ(field->orangeCaught, 1);
    EXPECT_EQ(field->greenCaught + field->purpleCaught, 0);
    EXPECT_EQ(field->orangeCountLabel->text(), "1");
    EXPECT_EQ(field->greenCountLabel->text(), "0");
    EXPECT_EQ(field->score, 1);

    for (int miss = 1; miss <= 10; ++miss) {
        arrive(*field, ColourTag::Green);
        EXPECT_EQ(field->energy, 100 - 10 * miss);
        EXPECT_EQ(field->energyBar->percentage(), 100 - 10 * miss);
    }
    EXPECT_FALSE(isScorePanel());
    // Until the level timer notices, a further miss costs nothing but
    // records the level reached.
    engine::Store::instance().setInteger(StoredKeys::LevelExplored, 4);
    arrive(*field, ColourTag::Purple);
    EXPECT_EQ(field->energy, 0);
    EXPECT_EQ(GameState::getInstance()->getLevel(), 6);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::LevelExplored), 6);
    EXPECT_EQ(field->score, 1);
}

TEST_F(PlayCandy, ClassicEndsAtTheFirstMiss) {
    auto* field = start<ClassicPlay>();
    field->setMonsterColour(ColourTag::Green);
    arrive(*field, ColourTag::Green);
    arrive(*field, ColourTag::Green);
    arrive(*field, ColourTag::Purple);
    EXPECT_EQ(GameState::getInstance()->getClassicLocalScore(), 2);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::ClassicHighScore), 2);
    steps(1);
    EXPECT_TRUE(isScorePanel());
}

TEST_F(PlayCandy, ClassicEndingWithNothingCaughtLeavesTheBestUnwritten) {
    auto* field = start<ClassicPlay>();
    GameState::getInstance()->setClassicLocalScore(9);
    arrive(*field, ColourTag::Orange);
    EXPECT_EQ(GameState::getInstance()->getClassicLocalScore(), 0);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::ClassicHighScore, -1), -1);
    steps(1);
    EXPECT_TRUE(isScorePanel());
}

TEST_F(PlayCandy, CasualHidesLivesRightToLeftAndEndsAtTheFourthMiss) {
    auto* field = start<CasualPlay>();
    field->setMonsterColour(ColourTag::Orange);
    arrive(*field, ColourTag::Orange);
    engine::Sprite* icons[] = {field->lifeIcon1, field->lifeIcon2, field->lifeIcon3};
    for (int miss = 1; miss <= 3; ++miss) {
        arrive(*field, ColourTag::Green);
        EXPECT_EQ(field->lives, 3 - miss);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(icons[i]->isVisible(), i >= miss) << miss << i;
    }
    steps(1);
    EXPECT_FALSE(isScorePanel());
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::CasualHighScore, -1), -1);
    arrive(*field, ColourTag::Green);
    EXPECT_EQ(field->lives, -1);
    EXPECT_EQ(GameState::getInstance()->getCasualLocalScore(), 1);
    EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::CasualHighScore), 1);
    steps(1);
    EXPECT_TRUE(isScorePanel());
}

// Every mode: the last score is the game's even when the stored best is
// higher, and the best only grows.
TEST_F(PlayCandy, TheEndOfEveryModeKeepsTheLastScoreAndOnlyRaisesTheBest) {
    struct Case {
        int mode;
        int misses;
        const char* key;
        int (GameState::*last)() const;
    };
    const Case cases[] = {
        {GameMode::QuickRun, 10, StoredKeys::HighScore, &GameState::getLocalScore},
        {GameMode::Classic, 1, StoredKeys::ClassicHighScore, &GameState::getClassicLocalScore},
        {GameMode::Casual, 4, StoredKeys::CasualHighScore, &GameState::getCasualLocalScore},
    };
    for (const Case& c : cases) {
        for (int best : {50, 20}) {
            SCOPED_TRACE(std::string(c.key) + " best " + std::to_string(best));
            engine::Store::instance().setInteger(c.key, best);
            PlayField* field = startMode(c.mode, 3);
            field->score = 30;
            for (int i = 0; i < c.misses; ++i) arrive(*field, ColourTag::Purple);
            steps(2);  // Quick Run ends in its level timer's next tick
            steps(1);
            EXPECT_TRUE(isScorePanel());
            EXPECT_EQ((GameState::getInstance()->*c.last)(), 30);
            EXPECT_EQ(engine::Store::instance().getInteger(c.key), best > 30 ? best : 30);
        }
    }
}

// A game counts as finished, with its mode, score and start level, at the very
// miss that stores its last score, and not one miss before.
TEST_F(PlayCandy, EveryModeFinishesAtTheMissThatStoresItsLastScore) {
    struct Case {
        int mode;
        int misses;
        int startLevel;
    };
    const Case cases[] = {{GameMode::QuickRun, 10, 3}, {GameMode::Classic, 1, 1}, {GameMode::Casual, 4, 1}};
    GameState* state = GameState::getInstance();
    int finished = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        PlayField* field = startMode(c.mode, 3);
        field->score = 7 + c.mode;
        for (int i = 1; i < c.misses; ++i) arrive(*field, ColourTag::Purple);
        steps(2);
        EXPECT_EQ(state->getGamesFinished(), finished);
        arrive(*field, ColourTag::Purple);
        steps(2);  // Quick Run ends in its level timer's next tick
        ASSERT_EQ(state->getGamesFinished(), ++finished);
        ASSERT_TRUE(state->getLastGame());
        EXPECT_EQ(state->getLastGame()->mode, c.mode);
        EXPECT_EQ(state->getLastGame()->score, 7 + c.mode);
        EXPECT_EQ(state->getLastGame()->startLevel, c.startLevel);
    }
}

// --- bursts ------------------------------------------------------------------------

TEST_F(PlayCandy, BurstsStandByTheMonsterInTheCandysColourAndGoWhenPlayed) {
    struct Case {
        int candy;
        int monster;
        std::vector<int> sides;  // -1 left of the monster, +1 right, 0 over it
        bool wholeWidth;         // apart by the monster's width, not width / 1.1
        std::vector<std::string> firstFrames;
        double seconds;
    };
    const Case cases[] = {
        {ColourTag::Green, ColourTag::Green, {-1, 1}, false,
         {"pngs/L-1-fire-1.png", "pngs/M-1-fire-1.png"}, 0.24},
        {ColourTag::Purple, ColourTag::Purple, {-1, 1}, false,
         {"pngs/L-2-fire-1.png", "pngs/M-2-fire-1.png"}, 0.24},
        {ColourTag::Orange, ColourTag::Orange, {-1, 1}, true,
         {"pngs/L-3-fire-1.png", "pngs/M-3-fire-1.png"}, 0.24},
        {ColourTag::Green, ColourTag::Orange, {0}, false, {"pngs/Monster_1_bomb_blast-0.png"},
         0.25},
        {ColourTag::Purple, ColourTag::Orange, {0}, false, {"pngs/Monster_4_bomb_blast-0.png"},
         0.25},
        {ColourTag::Orange, ColourTag::Green, {0}, false, {"pngs/Monster_2_bomb_blast-1.png"},
         0.25},
    };
    // The same family on every field; a Classic miss would end the game.
    for (int mode : {GameMode::Casual, GameMode::QuickRun, GameMode::Classic}) {
        for (const Case& c : cases) {
            if (mode == GameMode::Classic && c.candy != c.monster) continue;
            SCOPED_TRACE("mode " + std::to_string(mode) + " first frame " + c.firstFrames[0]);
            PlayField* field = startMode(mode, 6);
            field->setMonsterColour(c.monster);
            arrive(*field, c.candy);
            auto bursts = burstsOn(*field);
            ASSERT_EQ(bursts.size(), c.sides.size());
            const float w = field->monster->contentSize().width;
            ASSERT_GT(w, 0);
            // To the last bit: width / 1.1 is divided in double and kept as a
            // float, which a float division misses by a unit or so.
            const float apart = c.wholeWidth ? w : static_cast<float>(w / 1.1);
            for (std::size_t i = 0; i < bursts.size(); ++i) {
                EXPECT_EQ(bursts[i]->picture(), c.firstFrames[i]);
                EXPECT_EQ(bursts[i]->position().x,
                          field->monster->position().x + static_cast<float>(c.sides[i]) * apart);
                EXPECT_EQ(bursts[i]->position().y, field->monster->position().y);
            }
            // Drawn over the monster: added after it.
            EXPECT_EQ(field->children().back(), bursts.back());
            // Gone in the first step at which its time is used up.
            const int frames = static_cast<int>(std::ceil(c.seconds * 60 - 1e-9));
            steps(frames - 1);
            EXPECT_EQ(burstsOn(*field).size(), c.sides.size());
            steps(1);
            EXPECT_TRUE(burstsOn(*field).empty());
        }
    }
}

TEST_F(PlayCandy, AnimationsRunThroughTheirFramesAndOverlap) {
    auto* field = start<ClassicPlay>();
    field->bomb3();
    auto* bomb = burstsOn(*field).at(0);
    std::vector<std::string> shown{bomb->picture()};
    for (int i = 0; i < 14; ++i) {
        steps(1);
        if (shown.back() != bomb->picture()) shown.push_back(bomb->picture());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "pngs/Monster_2_bomb_blast-1.png", "pngs/Monster_2_bomb_blast-2.png",
                         "pngs/Monster_2_bomb_blast-3.png", "pngs/Monster_2_bomb_blast-4.png",
                         "pngs/Monster_2_bomb_blast-5.png"}));
    steps(1);
    EXPECT_TRUE(burstsOn(*field).empty());

    field->setMonsterColour(ColourTag::Green);
    arrive(*field, ColourTag::Green);
    steps(5);
    arrive(*field, ColourTag::Green);
    EXPECT_EQ(burstsOn(*field).size(), 4u);
    steps(10);
    EXPECT_EQ(burstsOn(*field).size(), 2u);
    steps(5);
    EXPECT_TRUE(burstsOn(*field).empty());
}

// The sequence is lrand48's as an unseeded C library starts it (the first
// numbers below are glibc's), so that recordings made before it was the
// game's own replay the same; a jump lands where drawing one by one does.
TEST(GameRandomSequence, IsUnseededLrand48AndJumpsWhereDrawingLeads) {
    GameRandom::jumpTo(0);
    EXPECT_EQ(GameRandom::next(), 0);
    EXPECT_EQ(GameRandom::next(), 2116118);
    EXPECT_EQ(GameRandom::next(), 89401895);
    EXPECT_EQ(GameRandom::draws(), 3u);
    for (const std::uint64_t n : {1ull, 2ull, 777ull, 65536ull, 246858ull}) {
        GameRandom::jumpTo(0);
        for (std::uint64_t i = 0; i < n; ++i) GameRandom::next();
        const long walked = GameRandom::next();
        GameRandom::jumpTo(n);
        EXPECT_EQ(GameRandom::next(), walked) << n;
        EXPECT_EQ(GameRandom::draws(), n + 1);
    }
    GameRandom::jumpTo(0);
}
