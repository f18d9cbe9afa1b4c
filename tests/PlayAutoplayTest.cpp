// The built-in player, through touches only, as the outer loop drives it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/Sprite.h"
#include "play/Autoplay.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "screens/GameOverPanel.h"
#include "support/GameFixture.h"
#include "support/PopupTexts.h"
#include "support/StdoutCapture.h"

using namespace testing_support;

class PlayAutoplay : public GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        quiet.emplace();
        Autoplay::instance().setEnabled(true);
    }
    void TearDown() override {
        Autoplay::instance().setEnabled(false);
        quiet.reset();
        GameTest::TearDown();
    }
    static void step() {
        Autoplay::instance().beforeStep();
        engine::Director::instance().step();
    }

    std::optional<StdoutCapture> quiet;  // the diagnostic lines of a long run
};

// From level 1 to the endless level 20 without a single miss, pressing
// continue on each of the nineteen popups.
TEST_F(PlayAutoplay, ClimbsAQuickRunToLevelTwentyWithoutAMiss) {
    GameState::getInstance()->setLevel(1);
    runScene(GamePlayScene::createScene());
    auto* field = screen<GamePlayScene>();
    ASSERT_NE(field, nullptr);

    // Each popup comes with a level-up in the same step; a popup's address
    // tells nothing, since the next one may be made where the last one was.
    std::vector<std::string> texts;
    int levelSeen = field->level;
    const long limit = 3L * 60 * 60 * 60;  // three hours of play
    long n = 0;
    for (; n < limit && !(field->level == 20 && !field->popup); ++n) {
        step();
        ASSERT_EQ(screen<GamePlayScene>(), field) << "the run ended at level " << field->level;
        if (field->level != levelSeen) {
            levelSeen = field->level;
            ASSERT_NE(field->popup, nullptr);
            texts.push_back(field->popup->goalLabel->text());
        }
    }
    ASSERT_LT(n, limit);
    EXPECT_EQ(field->energy, 100);
    EXPECT_FALSE(engine::Director::instance().isPaused());
    EXPECT_EQ(texts, popupTexts);
    std::cerr << "climb: " << n << " steps, " << n / 3600.0 << " minutes of play, score "
              << field->score << "\n";
}

// Classic at one candy a second, close arrivals from both corners, and a
// score panel at the end that it leaves alone.
TEST_F(PlayAutoplay, PlaysClassicWithoutAMissAndLeavesOtherScreensAlone) {
    runScene(ClassicPlay::createScene());
    auto* field = screen<ClassicPlay>();
    for (int i = 0; i < 10 * 60 * 60; ++i) step();
    ASSERT_EQ(screen<ClassicPlay>(), field);
    EXPECT_GE(field->score, 590);

    // A miss it could not help ends the game.
    auto candy = engine::Sprite::create("candy-1.png");
    candy->setTag(field->monster->tag() == ColourTag::Green ? ColourTag::Orange : ColourTag::Green);
    field->monsterMoveFinished(field->addChild(std::move(candy)));
    step();
    ASSERT_NE(screen<GameOverPanel>(), nullptr);
    const auto before = allNodes().size();
    for (int i = 0; i < 120; ++i) step();
    EXPECT_NE(screen<GameOverPanel>(), nullptr);
    EXPECT_EQ(allNodes().size(), before);
}

// A player's (or a script's) fingers and the built-in player's never mix,
// whatever their ids: a finger 9 or 10 held on continue under the popup and
// lifted there still continues, and while it is held the built-in player
// takes no other press (one press at a time). Once the built-in player's tap
// took over finger 10 and the menu was left holding a press that could never
// end: the popup stayed for good.
TEST_F(PlayAutoplay, APlayersFingersKeepTheirOwnIdsBesideTheBuiltInPlayer) {
    for (int id : {9, 10}) {
        SCOPED_TRACE(id);
        GameState::getInstance()->setLevel(1);
        runScene(GamePlayScene::createScene());
        auto* field = screen<GamePlayScene>();
        ASSERT_NE(field, nullptr);
        field->greenCaught = 20;
        for (int i = 0; i < 2; ++i) step();
        ASSERT_NE(field->popup, nullptr);
        auto& director = engine::Director::instance();
        const engine::Vec2 at = field->popup->continueButton()->worldPosition();
        director.queueTouchInWindow(engine::TouchPhase::Began, id, at);
        for (int i = 0; i < 6; ++i) step();
        director.queueTouchInWindow(engine::TouchPhase::Ended, id, at);
        for (int i = 0; i < 3; ++i) step();
        EXPECT_EQ(field->popup, nullptr) << "continue never came";
        EXPECT_FALSE(director.isPaused());
    }
}
