// The main menu, mode selection and the two pickers: where the buttons sit,
// where each leads, and what reaches the advertisement bridge. With pictures
// of chosen heights, which height places which button, the prompt's included.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/AdmobHelper.h"
#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/ImageButton.h"
#include "engine/KeyCode.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Process.h"
#include "engine/Resources.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "play/CasualPlay.h"
#include "replay/StoredKeys.h"
#include "screens/FirstScreen.h"
#include "screens/GameOverPanel.h"
#include "screens/LeaderBoardMainPlay.h"
#include "screens/LeaderboardPanel.h"
#include "screens/LevelScene.h"
#include "screens/MainMenuScene.h"
#include "screens/MainPlayScene.h"
#include "screens/ScoresMainPlay.h"
#include "screens/ShowAd.h"
#include "support/FakeHost.h"
#include "support/GameFixture.h"
#include "support/PixelShot.h"

using namespace testing_support;

namespace {

// About 266.67. The division is done in double and rounded to float once, so the position checks
// below all use the same value.
const float columnX = static_cast<float>(480 / 1.8);

// Collects the nodes that are a T or derive from it, in the order allNodes gives. The level grid
// check at the end depends on that order.
template <class T>
std::vector<T*> nodesOf() {
    std::vector<T*> out;
    for (auto* node : allNodes())
        if (auto* t = dynamic_cast<T*>(node)) out.push_back(t);
    return out;
}

// What the running screen's labels say, empty ones left out.
std::vector<std::string> labelTexts() {
    // Leaving out empty labels lets a test compare the whole list with exactly the texts a player
    // can read.
    std::vector<std::string> out;
    for (auto* label : nodesOf<engine::Label>())
        if (!label->text().empty()) out.push_back(label->text());
    return out;
}

// The layer's own children, in drawing order, by kind.
std::vector<engine::NodeKind> layerKinds(engine::Node* layer) {
    std::vector<engine::NodeKind> kinds;
    for (auto* child : layer->children()) kinds.push_back(child->kind());
    return kinds;
}

using SceneFactory = std::function<std::unique_ptr<engine::Scene>()>;

}  // namespace

// ---------------------------------------------------------------- main menu

class MainMenuTest : public GameTest {};

TEST_F(MainMenuTest, PlayScoresAndLeaderboardStackInTheColumnOverTheBackground) {
    runScene(MainMenuScene::createScene());
    steps(1);
    auto* layer = screen<MainMenuScene>();
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isKeyboardEnabled());
    // The kinds must match exactly, so a button hung straight on the layer would show here. The
    // buttons sit deeper in the tree and are looked up by picture.
    EXPECT_EQ(layerKinds(layer),
              (std::vector<engine::NodeKind>{engine::NodeKind::Sprite, engine::NodeKind::Menu}));

    auto* background = dynamic_cast<engine::Sprite*>(layer->children()[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->picture(), "pBackground.png");
    EXPECT_EQ(background->worldPosition(), (engine::Vec2{240, 160}));

    auto* play = button("play.png");
    auto* scores = button("scores.png");
    ASSERT_NE(play, nullptr);
    ASSERT_NE(scores, nullptr);
    // The game's own pictures are 80 high, each drawing in its row's upper
    // part (the rows of a 50-high play picture are checked further down).
    ASSERT_FLOAT_EQ(play->contentSize().height, 80);
    // The rows are centred at 2.5, 1.5 and 0.5 times the height of the play picture. With 80 that
    // gives 200, 120 and 40, which is why the height is asserted first.
    EXPECT_EQ(play->worldPosition(), (engine::Vec2{columnX, 200}));
    EXPECT_EQ(scores->worldPosition(), (engine::Vec2{columnX, 120}));
    EXPECT_EQ(play->selectedPicture(), "play.png");
    EXPECT_EQ(scores->selectedPicture(), "scores.png");
    // The leaderboard's row is measured by the play picture too.
    auto* leaderboard = button("Leaderboard.png");
    ASSERT_NE(leaderboard, nullptr);
    EXPECT_EQ(leaderboard->worldPosition(), (engine::Vec2{columnX, 40}));
    EXPECT_EQ(nodesOf<engine::ImageButton>().size(), 3u);
}

TEST_F(MainMenuTest, ButtonsOpenModeSelectionAndThePickers) {
    struct Case {
        const char* picture;
        // A function, since the screen type differs from row to row and the lookup has to happen
        // after the tap.
        std::function<bool()> opened;
    };
    const Case cases[] = {
        {"play.png", [] { return screen<MainPlayScene>() != nullptr; }},
        {"scores.png", [] { return screen<ScoresMainPlay>() != nullptr; }},
        {"Leaderboard.png", [] { return screen<LeaderBoardMainPlay>() != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // Each tap leaves the main menu, so every round has to begin on a new one.
        runScene(MainMenuScene::createScene());
        steps(1);
        tapButton(c.picture);
        EXPECT_TRUE(c.opened());
        // The main menu chooses no mode; that is left to the screens it opens.
        EXPECT_EQ(GameState::getInstance()->getMode(), GameMode::None);
    }
}

TEST_F(MainMenuTest, EveryTouchBesideTheButtonsAsksForAnAdvertOnce) {
    FakeHost host;
    // The flag is static and outlives any scene, so it is cleared first for the later check that
    // it became true to mean something.
    AdmobHelper::isAdShowing = false;
    runScene(MainMenuScene::createScene());
    steps(1);
    tap(40, 280);
    EXPECT_EQ(host.showCalls(), 1);
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    tap(460, 10);  // the host is asked again, whatever it showed before
    // Play is 80 high about y 200, so its top edge lies at 240 and this touch misses it by 5
    // although it is in the button's column.
    tap(267, 245);  // just above play
    EXPECT_EQ(host.showCalls(), 3);
    EXPECT_EQ(host.hideCalls(), 0);
    EXPECT_NE(screen<MainMenuScene>(), nullptr);
}

TEST_F(MainMenuTest, TouchOnAButtonNeverAsksForAnAdvert) {
    for (const char* picture : {"play.png", "scores.png"}) {
        SCOPED_TRACE(picture);
        // A new host for each picture starts the count at zero, so a request made for one button
        // cannot be mistaken for the other's.
        FakeHost host;
        runScene(MainMenuScene::createScene());
        steps(1);
        tapButton(picture);
        // Leaving the menu proves that the tap hit the button. Without this, a tap that landed
        // nowhere could also satisfy the zero count below.
        EXPECT_EQ(screen<MainMenuScene>(), nullptr);
        EXPECT_EQ(host.showCalls(), 0);
    }
}

TEST_F(MainMenuTest, TouchDraggedFromTheBackgroundOntoAButtonPressesNothing) {
    FakeHost host;
    runScene(MainMenuScene::createScene());
    steps(1);
    const engine::Vec2 play = button("play.png")->worldPosition();
    touchDown(40, 280);
    steps(1);
    touchMove(play.x, play.y);
    steps(1);
    // Checked while the finger is still down over the button, because a button that took up a
    // touch begun elsewhere would look pressed at this moment. Lifting the finger there must not
    // open a screen either.
    EXPECT_FALSE(button("play.png")->isSelected());
    touchUp(play.x, play.y);
    steps(2);
    EXPECT_NE(screen<MainMenuScene>(), nullptr);
    EXPECT_EQ(host.showCalls(), 1);  // when it began, not when it moved or ended
}

TEST_F(MainMenuTest, WithoutAJavaSideATouchBesideTheButtonsIsHarmless) {
    // No FakeHost is made in this test, so the request has nobody to answer it. The flag must then
    // stay false, where the same tap with a host turns it true.
    AdmobHelper::isAdShowing = false;
    runScene(MainMenuScene::createScene());
    steps(1);
    tap(40, 280);
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    EXPECT_NE(screen<MainMenuScene>(), nullptr);
}

TEST_F(MainMenuTest, BackHidesTheAdvertAndEndsTheProcess) {
    FakeHost host;
    runScene(MainMenuScene::createScene());
    steps(1);
    // The key is only queued here and takes effect in the next step. The end of the process
    // arrives as a ProcessExit thrown out of that step, so the test can catch it and carry on.
    engine::Director::instance().queueKey(engine::KeyCode::Back);
    try {
        steps(1);
        // Reached only if the step returns normally. ADD_FAILURE records the failure without
        // leaving the test, so the advert checks below still run.
        ADD_FAILURE() << "the process did not end";
    } catch (const engine::ProcessExit& exit) {
        EXPECT_EQ(exit.status, 0);
    }
    EXPECT_EQ(host.hideCalls(), 1);
    EXPECT_FALSE(AdmobHelper::isAdShowing);
}

TEST_F(MainMenuTest, ReturningBuildsAFreshMenuWithTheSameLayout) {
    runScene(MainMenuScene::createScene());
    steps(1);
    auto* first = screen<MainMenuScene>();
    const engine::Vec2 play = button("play.png")->worldPosition();
    // The callback is called directly and without a sender, so it has to work with a null
    // argument. The step after it carries out the scene change.
    screen<MainMenuScene>()->scoreBtnCallback(nullptr);
    steps(1);
    tapButton("classic.png");  // the score panel of Classic
    ASSERT_NE(screen<GameOverPanel>(), nullptr);
    tapButton("Mainmenu.png");
    ASSERT_NE(screen<MainMenuScene>(), nullptr);
    EXPECT_NE(screen<MainMenuScene>(), first);
    EXPECT_EQ(button("play.png")->worldPosition(), play);
}

// ------------------------------------------------- pictures of chosen heights

// A resource folder whose button pictures have the given heights (and the
// build's pictures for everything else), so that a layout that takes one
// button's height for another's shows.
class ChosenHeightsTest : public ::testing::Test {
protected:
    // This class does not derive from GameTest, so it sets up and tears down the game itself. The
    // 480 by 320 frame has the same size as the design area, which the expected positions are
    // written in.
    void SetUp() override { setUpGame({480, 320}); }
    void TearDown() override { tearDownGame(); }

    // Call this before creating the scene under test, since a screen places its buttons from the
    // heights of the pictures it finds. Each pair names a picture file and the height its button
    // is to have.
    void usePictures(const std::vector<std::pair<std::string, float>>& heights) {
        namespace fs = std::filesystem;
        // One folder per test: ctest runs the tests of this file side by side.
        const fs::path root = scratchFolder(
            std::string("screen-heights-") +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Only the custom pictures are thrown away, so that none from an earlier run of the same
        // test is left to be found. The link to the build's pictures may stay.
        fs::remove_all(root / "custom");
        fs::create_directories(root / "custom");
        // The overload taking an error code reports trouble through ec_ instead of throwing. The
        // link is made only when it is not there yet, as creating it twice would fail.
        if (!fs::exists(root / "sd", ec_))
            fs::create_directory_symlink(fs::path(HUEMUNCH_BUILD_RESOURCES) / "sd", root / "sd");
        for (const auto& [name, h] : heights)
            writeBandPicture((root / "custom" / name).string(), {140, h}, 1.5f,
                             {{0, {200, 80, 40}}});
        auto& resources = engine::Resources::instance();
        resources.clear();
        resources.setRootDirectory(root.string());
        // The order matters: custom is searched first, so a picture made here hides the build's
        // picture of the same name, and any other name falls through to sd.
        resources.setSearchPaths({"custom", "sd"});
    }

    std::error_code ec_;
};

TEST_F(ChosenHeightsTest, MainMenuRowsFollowThePlayPictureOnly) {
    usePictures({{"play.png", 50}, {"scores.png", 70}});
    runScene(MainMenuScene::createScene());
    steps(1);
    // Shows that the chosen picture is really in use; otherwise the rows below would say nothing
    // about whose height counts.
    ASSERT_FLOAT_EQ(button("scores.png")->contentSize().height, 70);
    // Both rows come from the play height of 50: 2.5 * 50 = 125 and 1.5 * 50 = 75. Measured by its
    // own height of 70, scores would be at 105 instead.
    EXPECT_EQ(button("play.png")->worldPosition(), (engine::Vec2{columnX, 125}));
    EXPECT_EQ(button("scores.png")->worldPosition(), (engine::Vec2{columnX, 75}));
}

TEST_F(ChosenHeightsTest, ModeColumnsUseEachButtonsOwnHeight) {
    // Three different heights, so that a row measured by the wrong button lands somewhere else.
    usePictures({{"Quickrun.png", 60}, {"classic.png", 50}, {"casual.png", 40}});
    const std::pair<const char*, SceneFactory> screens[] = {
        {"mode selection", &MainPlayScene::createScene},
        {"score picker", &ScoresMainPlay::createScene},
        {"leaderboard picker", &LeaderBoardMainPlay::createScene},
    };
    for (const auto& [name, factory] : screens) {
        SCOPED_TRACE(name);
        runScene(factory());
        steps(1);
        // The three screens have different types, so the layer is taken as the scene's first
        // child. at() throws if it is missing, which fails the test instead of reading past the
        // end.
        auto* layer = engine::Director::instance().runningScene()->children().at(0);
        // The leaderboard picker's title comes last.
        std::vector<engine::NodeKind> kinds{engine::NodeKind::Sprite, engine::NodeKind::Menu};
        // The names are wrapped in a string_view to compare their text; two plain char pointers
        // would be compared by address.
        if (std::string_view(name) == "leaderboard picker") kinds.push_back(engine::NodeKind::Label);
        EXPECT_EQ(layerKinds(layer), kinds);
        auto* menu = layer->children().at(1);
        std::vector<std::string> order;
        for (auto* child : menu->children())
            order.push_back(static_cast<engine::ImageButton*>(child)->normalPicture());
        EXPECT_EQ(order, (std::vector<std::string>{"Quickrun.png", "classic.png", "casual.png"}));
        // Each row uses its own button's height with the factors 2.5, 1.5 and 0.5: 2.5 * 60 = 150,
        // 1.5 * 50 = 75 and 0.5 * 40 = 20.
        EXPECT_EQ(button("Quickrun.png")->worldPosition(), (engine::Vec2{columnX, 150}));
        EXPECT_EQ(button("classic.png")->worldPosition(), (engine::Vec2{columnX, 75}));
        EXPECT_EQ(button("casual.png")->worldPosition(), (engine::Vec2{columnX, 20}));
    }
}

TEST_F(ChosenHeightsTest, PromptHangsNoFromTheYesPictureOnly) {
    usePictures({{"yes.png", 40}, {"No.png", 60}});
    runScene(ShowAd::createScene());
    steps(1);
    ASSERT_FLOAT_EQ(button("No.png")->contentSize().height, 60);
    EXPECT_EQ(button("yes.png")->worldPosition(), (engine::Vec2{240, 160}));
    // No lies 1.2 heights of the yes picture below it: 160 - 1.2 * 40 = 112. Taking its own height
    // of 60 would put it at 88.
    EXPECT_EQ(button("No.png")->worldPosition(),
              (engine::Vec2{240, static_cast<float>(160 - 1.2 * 40)}));
}

// ----------------------------------------------------------- mode selection

class ModeSelectionTest : public GameTest {};

TEST_F(ModeSelectionTest, EachButtonStoresItsModeAndOpensWhereThatModeBegins) {
    struct Case {
        const char* picture;
        int mode;
        std::function<bool()> opened;
    };
    const Case cases[] = {
        {"Quickrun.png", GameMode::QuickRun, [] { return screen<LevelScene>() != nullptr; }},
        {"classic.png", GameMode::Classic, [] { return screen<FirstScreen>() != nullptr; }},
        // Casual skips the instructions.
        {"casual.png", GameMode::Casual, [] { return screen<CasualPlay>() != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // Starting from several modes shows that the button alone decides the result. One of the
        // rounds for Quickrun.png and for casual.png begins with the mode already set, and it must
        // come out unchanged.
        for (int before : {GameMode::None, GameMode::QuickRun, GameMode::Casual}) {
            GameState::getInstance()->setMode(before);
            runScene(MainPlayScene::createScene());
            steps(1);
            tapButton(c.picture);
            EXPECT_TRUE(c.opened());
            EXPECT_EQ(GameState::getInstance()->getMode(), c.mode);
        }
    }
}

// ------------------------------------------------------------------ pickers

class PickersTest : public GameTest {};

TEST_F(PickersTest, ScorePickerOpensThePanelOfTheChosenModeAndTouchesNothingElse) {
    auto& store = engine::Store::instance();
    // The stored numbers all differ, so a value written under the wrong key would show. The casual
    // score is left unwritten and must still read 0 at the end.
    store.setInteger(StoredKeys::HighScore, 31);
    store.setInteger(StoredKeys::ClassicHighScore, 32);
    store.setInteger(StoredKeys::LevelExplored, 5);
    const std::pair<const char*, int> cases[] = {
        {"Quickrun.png", GameMode::QuickRun},
        {"classic.png", GameMode::Classic},
        {"casual.png", GameMode::Casual},
    };
    for (const auto& [picture, mode] : cases) {
        SCOPED_TRACE(picture);
        // The mode and level of an earlier game are put back before each case. The picker has to
        // replace the mode, as the panel depends on it, but must leave level 9 alone.
        GameState::getInstance()->setMode(GameMode::QuickRun);  // the last game played
        GameState::getInstance()->setLevel(9);
        runScene(ScoresMainPlay::createScene());
        steps(1);
        tapButton(picture);
        EXPECT_NE(screen<GameOverPanel>(), nullptr);
        EXPECT_EQ(GameState::getInstance()->getMode(), mode);
        EXPECT_EQ(GameState::getInstance()->getLevel(), 9);
        EXPECT_EQ(store.getInteger(StoredKeys::HighScore), 31);
        EXPECT_EQ(store.getInteger(StoredKeys::ClassicHighScore), 32);
        EXPECT_EQ(store.getInteger(StoredKeys::CasualHighScore), 0);
        EXPECT_EQ(store.getInteger(StoredKeys::LevelExplored), 5);
    }
}

// Each button of the leaderboard picker opens the board of its mode, which
// reads the mode from the game state as the score panel does; without a
// service set up it says so.
TEST_F(PickersTest, LeaderboardPickerButtonsOpenTheirModesBoard) {
    const struct {
        const char* picture;
        int mode;
        const char* title;
    } cases[] = {{"Quickrun.png", GameMode::QuickRun, "Quick Run"},
                 {"classic.png", GameMode::Classic, "Classic"},
                 {"casual.png", GameMode::Casual, "Casual"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // Cleared so that the mode found after the tap can only have come from the button, not
        // from the case before.
        GameState::getInstance()->setMode(GameMode::None);
        runScene(LeaderBoardMainPlay::createScene());
        steps(1);
        tapButton(c.picture);
        ASSERT_NE(screen<LeaderboardPanel>(), nullptr);
        EXPECT_EQ(GameState::getInstance()->getMode(), c.mode);
        // The list must match as a whole and in order: the mode's title, then the message, with no
        // other visible text such as scores.
        EXPECT_EQ(labelTexts(), (std::vector<std::string>{c.title, LeaderboardPanel::kNotSetUp}));
        tapButton("Mainmenu.png");
        EXPECT_NE(screen<MainMenuScene>(), nullptr);
    }
}

// ------------------------------------------------------- portrait phones

// A portrait phone shows the design area from x 150 to 330 (9:16, and the
// 9:16 frame of a 9:20 phone): the column, which would end at 336.7, moves
// in to end at 330, and the level grid's columns draw in alike until the
// outer ones end at 150 and 330. Wider shapes (3:4 shows 120 to 360) keep
// every place.
TEST(PortraitFitTest, ColumnButtonsAndLevelGridDrawInJustEnough) {
    struct Case {
        const char* shape;
        engine::Size frame;
        // The x of the button column. The buttons are 140 wide, so 260 puts the right edge at 330,
        // where the unmoved column would reach 266.67 + 70 = 336.67.
        float column;
        // The x of the grid's leftmost column. The level buttons are 40 wide, so at 168 they would
        // begin at 148, outside the visible 150; 170 brings the edge exactly there. On 3:4, which
        // shows from 120, 168 already fits.
        float outerLeft;
    };
    for (const Case& c : {Case{"3:2", {960, 640}, columnX, 168}, Case{"3:4", {768, 1024}, columnX, 168},
                          Case{"9:16", {720, 1280}, 260, 170}, Case{"9:20", {1080, 2400}, 260, 170}}) {
        SCOPED_TRACE(c.shape);
        // A plain TEST has no fixture to do this, so every shape sets up the game with its own
        // frame and tears it down at the end of the round.
        setUpGame(c.frame);
        const std::pair<SceneFactory, std::vector<std::string>> screens[] = {
            {MainMenuScene::createScene, {"play.png", "scores.png", "Leaderboard.png"}},
            {MainPlayScene::createScene, {"Quickrun.png", "classic.png", "casual.png"}},
            {ScoresMainPlay::createScene, {"Quickrun.png", "classic.png", "casual.png"}},
            {LeaderBoardMainPlay::createScene, {"Quickrun.png", "classic.png", "casual.png"}},
            {GameOverPanel::createScene, {"Mainmenu.png"}},
        };
        for (const auto& [factory, pictures] : screens) {
            runScene(factory());
            for (const std::string& picture : pictures) {
                ASSERT_NE(button(picture), nullptr) << picture;
                EXPECT_FLOAT_EQ(button(picture)->position().x, c.column) << picture;
            }
        }
        runScene(LevelScene::createScene());
        const auto levels = nodesOf<engine::ImageButton>();  // in level order
        ASSERT_EQ(levels.size(), 20u);
        // The first four buttons are the top row, one for each column, so they are enough to check
        // the horizontal spacing.
        for (int column = 0; column < 4; ++column) {
            // Evenly spaced about the middle, as before.
            const float x = levels[std::size_t(column)]->position().x;
            // For columns 0 to 3 the factor abs(2 * column - 3) / 3 is 1, 1/3, 1/3 and 1, and the
            // sign turns for the right half. An outer left of 170 gives about 170, 216.67, 263.33
            // and 310; 168 gives 168, 216, 264 and 312.
            const float expected = 240 + (c.outerLeft - 240) * float(std::abs(2 * column - 3)) / 3 *
                                             (column < 2 ? 1.0f : -1.0f);
            EXPECT_NEAR(x, expected, 0.01) << "column " << column;
        }
        tearDownGame();
    }
}
