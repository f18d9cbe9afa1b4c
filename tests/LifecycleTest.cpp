// Going to the background and back, the advertisement bridge and the Back-key
// rule. A stand-in for the Java host (support/FakeHost) records which host
// methods the game reaches, so the tests see hideAd without a real VM.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AdmobHelper.h"
#include "app/BackKey.h"
#include "app/ColourTag.h"
#include "app/GameApp.h"
#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/native/JniBridge.h"
#include "engine/KeyCode.h"
#include "engine/Process.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "screens/GameOverPanel.h"
#include "screens/LeaderboardPanel.h"
#include "screens/LevelScene.h"
#include "screens/MainMenuScene.h"
#include "screens/MainPlayScene.h"
#include "screens/ScoresMainPlay.h"
#include "support/CaseName.h"
#include "support/FakeHost.h"
#include "support/GameFixture.h"

namespace {

using engine::Director;

class LifecycleTest : public testing_support::GameTest {
protected:
    void SetUp() override {
        GameTest::SetUp();
        // The hook captures this fixture, so it is only good for as long as the current test's
        // object lives.
        engine::setExitHook([this](int status) { exitStatus = status; });
    }

    testing_support::FakeHost fake;
    std::optional<int> exitStatus;
    GameApp app{&MainMenuScene::createScene};
};

// --- background and foreground -------------------------------------------------

TEST_F(LifecycleTest, BackgroundStopsAndPausesAndForegroundResumesRunningGame) {
    auto& director = Director::instance();
    app.didEnterBackground();
    EXPECT_FALSE(director.isAnimating());
    EXPECT_TRUE(director.isPaused());

    app.willEnterForeground();
    EXPECT_TRUE(director.isAnimating());
    EXPECT_FALSE(director.isPaused());
}

TEST_F(LifecycleTest, ComingBackKeepsTheLevelCompletePopupPaused) {
    auto& director = Director::instance();
    GameState::getInstance()->setLevel(1);
    testing_support::runScene(GamePlayScene::createScene());
    testing_support::steps(1);
    auto* field = testing_support::screen<GamePlayScene>();
    ASSERT_NE(field, nullptr);
    // The popup pauses the director itself, so the trip below starts from a pause that belongs to
    // the game.
    field->showPopup();
    ASSERT_TRUE(director.isPaused());

    app.didEnterBackground();
    app.willEnterForeground();
    // Gives a resume that might come a few frames late the time to show itself.
    testing_support::steps(5);

    // Animated but still paused: the popup is drawn again while play behind it stands still.
    EXPECT_TRUE(director.isAnimating());
    EXPECT_TRUE(director.isPaused());
    EXPECT_NE(field->popup, nullptr);

    // Continue is still what resumes play.
    field->clickBtnContinue();
    EXPECT_FALSE(director.isPaused());
}

TEST_F(LifecycleTest, SecondBackgroundDoesNotTakeItsOwnPauseForTheGames) {
    app.didEnterBackground();
    // The director is already paused by the first call. If this one took that for the game's own
    // pause, the return to the foreground would leave the game frozen.
    app.didEnterBackground();
    app.willEnterForeground();
    EXPECT_FALSE(Director::instance().isPaused());

    // A foreground without a background before it leaves a pause alone.
    Director::instance().pause();
    // There is no trip to undo, so the pause made just above has to stay.
    app.willEnterForeground();
    EXPECT_TRUE(Director::instance().isPaused());
}

// Lifecycle calls and taps in any order, as a phone or a script may bring
// them: after each one the engine runs exactly when the game is in the
// foreground and no popup is up, and once back with the popup gone, candies
// fall again.
TEST_F(LifecycleTest, NoOrderOfTripsAndTapsFreezesThePopupOrRunsBehindIt) {
    // Continue stands for a tap on the popup's button and is skipped once the popup is gone.
    enum Event { Bg, Fg, Continue };
    const std::vector<std::vector<Event>> orders{
        {Bg, Continue, Bg, Fg},  // continue while away, then away again
        {Bg, Fg, Fg},
        {Fg, Bg, Bg, Continue, Fg},
        {Continue, Bg, Fg},
        {Bg, Fg, Continue, Bg, Fg},
        {Bg, Bg, Fg, Bg, Continue, Fg, Continue},
    };
    auto& director = Director::instance();
    for (std::size_t n = 0; n < orders.size(); ++n) {
        SCOPED_TRACE("order " + std::to_string(n));
        GameState::getInstance()->setLevel(1);
        testing_support::runScene(GamePlayScene::createScene());
        auto* field = testing_support::screen<GamePlayScene>();
        ASSERT_NE(field, nullptr);
        field->showPopup();

        // The test's own record of where the app is, from which the expected flags are worked out
        // after each event.
        bool away = false;
        for (Event e : orders[n]) {
            if (e == Bg) {
                app.didEnterBackground();
                away = true;
            } else if (e == Fg) {
                app.willEnterForeground();
                away = false;
            } else if (field->popup) {
                testing_support::tapButton("continue.png");
            }
            testing_support::steps(3);
            // For Bg, Fg, Continue, Bg, Fg the expected pause is true, true, false, true, false:
            // the second true is the popup's, the third the trip's.
            EXPECT_EQ(director.isPaused(), away || field->popup != nullptr);
            EXPECT_EQ(director.isAnimating(), !away);
        }

        // Every order above ends in the foreground, so this is one call too many and must change
        // nothing.
        app.willEnterForeground();
        // Some orders leave the popup up; the tap closes it so that all of them end in running
        // play.
        if (field->popup) testing_support::tapButton("continue.png");
        ASSERT_EQ(field->popup, nullptr);
        EXPECT_FALSE(director.isPaused());
        // Time enough for play that really resumed to drop a candy; the flags alone would not show
        // that.
        testing_support::seconds(1.5);
        EXPECT_GT(field->fallingCandyCount(), 0u);
    }
}

// A finger resting on a button while the game goes to the background (a
// call coming in under a thumb): the system takes the finger away, and once
// back the button is up again and every button answers. Nothing here says
// the finger went, as a front end might not: the engine cancels what is down.
TEST_F(LifecycleTest, AFingerHeldThroughTheBackgroundLeavesEveryButtonAnswering) {
    using Factory = std::unique_ptr<engine::Scene> (*)();
    const struct {
        const char* name;
        Factory open;
        const char* held;
        const char* then;
        std::function<bool()> opened;
    } cases[] = {
        {"main menu", &MainMenuScene::createScene, "play.png", "scores.png",
         [] { return testing_support::screen<ScoresMainPlay>() != nullptr; }},
        {"mode selection", &MainPlayScene::createScene, "classic.png", "Quickrun.png",
         [] { return testing_support::screen<LevelScene>() != nullptr; }},
        {"score panel", &GameOverPanel::createScene, "Mainmenu.png", "Mainmenu.png",
         [] { return testing_support::screen<MainMenuScene>() != nullptr; }},
        {"leaderboard panel", &LeaderboardPanel::createScene, "Mainmenu.png", "Mainmenu.png",
         [] { return testing_support::screen<MainMenuScene>() != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GameState::getInstance()->setMode(GameMode::Classic);
        testing_support::runScene(c.open());
        engine::ImageButton* held = testing_support::button(c.held);
        ASSERT_NE(held, nullptr);
        testing_support::touchDown(held->worldPosition().x, held->worldPosition().y);
        testing_support::steps(1);
        ASSERT_TRUE(held->isSelected());

        app.didEnterBackground();
        testing_support::steps(2);
        app.willEnterForeground();
        testing_support::steps(1);
        EXPECT_FALSE(held->isSelected());
        // The finger's own lift comes too late: it was taken away.
        testing_support::touchUp(held->worldPosition().x, held->worldPosition().y);
        testing_support::steps(1);
        EXPECT_FALSE(c.opened()) << "the taken finger pressed the button";
        testing_support::tapButton(c.then);
        EXPECT_TRUE(c.opened());
    }
}

// The same over the level-complete popup, and on a play field, where the
// monster lets go of the taken finger's colour.
TEST_F(LifecycleTest, AFingerHeldThroughTheBackgroundLeavesContinueAndTheMonsterFree) {
    auto& director = Director::instance();
    GameState::getInstance()->setLevel(1);
    testing_support::runScene(GamePlayScene::createScene());
    auto* quick = testing_support::screen<GamePlayScene>();
    ASSERT_NE(quick, nullptr);
    quick->greenCaught = 20;
    testing_support::steps(2);
    ASSERT_NE(quick->popup, nullptr);
    engine::ImageButton* cont = testing_support::button("continue.png");
    ASSERT_NE(cont, nullptr);
    testing_support::touchDown(cont->worldPosition().x, cont->worldPosition().y);
    testing_support::steps(1);
    app.didEnterBackground();
    app.willEnterForeground();
    testing_support::steps(1);
    EXPECT_FALSE(cont->isSelected());
    EXPECT_EQ(quick->monster->tag(), ColourTag::Green);
    testing_support::tapButton("continue.png");
    EXPECT_EQ(quick->popup, nullptr);
    EXPECT_FALSE(director.isPaused());

    testing_support::runScene(ClassicPlay::createScene());
    auto* field = testing_support::screen<ClassicPlay>();
    ASSERT_NE(field, nullptr);
    testing_support::touchDown(400, 160, 3);
    testing_support::touchDown(100, 160, 4);
    testing_support::steps(1);
    ASSERT_EQ(field->monster->tag(), ColourTag::Purple);
    app.didEnterBackground();
    testing_support::steps(1);
    app.willEnterForeground();
    testing_support::steps(1);
    EXPECT_EQ(field->monster->tag(), ColourTag::Green);
    EXPECT_EQ(field->monster->picture(), ColourTag::monsterPicture(ColourTag::Green));
}

// What was queued before the game left still reaches the screens; what
// comes while it is away does not.
TEST_F(LifecycleTest, InputQueuedBeforeTheBackgroundArrivesAndInputWhileAwayIsDropped) {
    testing_support::runScene(MainMenuScene::createScene());
    engine::ImageButton* play = testing_support::button("play.png");
    ASSERT_NE(play, nullptr);
    Director::instance().queueTouchInWindow(engine::TouchPhase::Began, 0, play->worldPosition());
    Director::instance().queueTouchInWindow(engine::TouchPhase::Ended, 0, play->worldPosition());
    app.didEnterBackground();
    testing_support::steps(1);
    EXPECT_NE(testing_support::screen<MainPlayScene>(), nullptr) << "a tap made before leaving was lost";

    // Such a tap on the popup's continue takes the popup away, but play
    // stays paused until the game is back.
    auto& director = Director::instance();
    app.willEnterForeground();
    GameState::getInstance()->setLevel(1);
    testing_support::runScene(GamePlayScene::createScene());
    auto* field = testing_support::screen<GamePlayScene>();
    ASSERT_NE(field, nullptr);
    field->showPopup();
    engine::ImageButton* cont = testing_support::button("continue.png");
    ASSERT_NE(cont, nullptr);
    director.queueTouchInWindow(engine::TouchPhase::Began, 0, cont->worldPosition());
    director.queueTouchInWindow(engine::TouchPhase::Ended, 0, cont->worldPosition());
    app.didEnterBackground();
    testing_support::steps(2);
    EXPECT_EQ(field->popup, nullptr);
    EXPECT_TRUE(director.isPaused()) << "play went on in the background";
    app.willEnterForeground();
    EXPECT_FALSE(director.isPaused());
}

TEST_F(LifecycleTest, InputWhileAwayIsDropped) {
    auto& director = Director::instance();
    GameState::getInstance()->setLevel(1);
    testing_support::runScene(GamePlayScene::createScene());
    auto* field = testing_support::screen<GamePlayScene>();
    ASSERT_NE(field, nullptr);
    field->showPopup();

    // A finger that was coming down on continue when the game left is taken
    // away with the game: its lift while away, and keys while away, reach
    // nothing; Back would have ended the game.
    engine::ImageButton* cont = testing_support::button("continue.png");
    ASSERT_NE(cont, nullptr);
    // No step runs before the app leaves, so this first half of the tap is still in the queue when
    // the background call comes.
    director.queueTouchInWindow(engine::TouchPhase::Began, 0, cont->worldPosition());
    app.didEnterBackground();
    director.queueTouchInWindow(engine::TouchPhase::Ended, 0, cont->worldPosition());
    director.queueKey(engine::KeyCode::Back);
    // Anything still queued would be delivered during these steps.
    testing_support::steps(3);
    EXPECT_NE(field->popup, nullptr);
    EXPECT_FALSE(exitStatus.has_value());

    app.willEnterForeground();
    EXPECT_TRUE(director.isPaused());
    // A whole new tap works, so the half that was dropped has not left the button or the touch
    // stuck.
    testing_support::tapButton("continue.png");
    EXPECT_EQ(field->popup, nullptr);
    EXPECT_FALSE(director.isPaused());
}

// --- the advertisement bridge ------------------------------------------------------

TEST_F(LifecycleTest, AdCallsReachTheHostAndSetTheFlag) {
    // The flag starts out true, so hiding comes first; that way both calls have to change it.
    AdmobHelper::hideAd();
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    AdmobHelper::showAd();
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"hideAd", "showAd"}));
    // The class references taken for the two calls have been given back.
    EXPECT_EQ(fake.liveClassRefs, 0);
}

TEST_F(LifecycleTest, MissingHostMethodLeavesTheFlag) {
    fake.methods = {"showAd"};
    AdmobHelper::hideAd();
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(fake.pending);
    EXPECT_EQ(fake.liveClassRefs, 0);

    engine::JniBridge::setJavaVM(nullptr);
    AdmobHelper::isAdShowing = false;
    AdmobHelper::showAd();
    EXPECT_FALSE(AdmobHelper::isAdShowing);
}

TEST_F(LifecycleTest, HostMethodThatThrowsIsDescribedAndCleared) {
    // The method exists and is reached, but throws. Unlike a missing method, this still counts as
    // hidden and the flag goes to false.
    fake.throwing = "hideAd";
    AdmobHelper::hideAd();
    EXPECT_EQ(fake.calls, std::vector<std::string>{"hideAd"});
    EXPECT_FALSE(fake.pending);
    EXPECT_EQ(fake.described, 1);
    EXPECT_EQ(fake.liveClassRefs, 0);
    EXPECT_FALSE(AdmobHelper::isAdShowing);
}

// --- the Back-key rule ----------------------------------------------------------------

class BackKeyTest : public LifecycleTest, public ::testing::WithParamInterface<int> {};

TEST_P(BackKeyTest, HidesTheAdEndsAndExitsWithZero) {
    // The exit arrives as a C++ exception, which lets the test look at the state afterwards.
    // Coming back normally from the rule is a failure.
    try {
        applyBackKeyRule(GetParam());
        ADD_FAILURE() << "the rule returned";
    } catch (const engine::ProcessExit& e) {
        EXPECT_EQ(e.status, 0);
    }
    // The hook has seen the status as well as the exception; an empty value would not equal 0.
    EXPECT_EQ(exitStatus, 0);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"hideAd"});
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    EXPECT_TRUE(Director::instance().isEnding());
}

INSTANTIATE_TEST_SUITE_P(Keys, BackKeyTest,
                         ::testing::Values(engine::KeyCode::Back, engine::KeyCode::Backspace),
                         testing_support::CaseNames{[](int key) {
                             return key == engine::KeyCode::Back ? "Back" : "Backspace";
                         }});

TEST_F(LifecycleTest, BackKeyStillExitsWithoutAHost) {
    engine::JniBridge::setJavaVM(nullptr);
    EXPECT_THROW(applyBackKeyRule(engine::KeyCode::Back), engine::ProcessExit);
    EXPECT_EQ(exitStatus, 0);
    EXPECT_TRUE(AdmobHelper::isAdShowing);
}

TEST_F(LifecycleTest, OtherKeysDoNothing) {
    for (int key : {engine::KeyCode::Menu, engine::KeyCode::Enter, engine::KeyCode::Up,
                    engine::KeyCode::Down, engine::KeyCode::Left, engine::KeyCode::Right,
                    engine::KeyCode::Center, engine::KeyCode::Play, engine::KeyCode::None}) {
        // An exit would surface here as a ProcessExit exception, reported with the key's code.
        EXPECT_NO_THROW(applyBackKeyRule(key)) << key;
    }
    EXPECT_FALSE(exitStatus.has_value());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_FALSE(Director::instance().isEnding());
}

}  // namespace
