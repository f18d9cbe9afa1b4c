// The instruction screens, the score panel and the watch-video prompt: their
// texts by screen and mode, their layout, and where their buttons lead.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "engine/HttpClient.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "replay/StoredKeys.h"
#include "screens/FirstScreen.h"
#include "screens/GameOverPanel.h"
#include "screens/LeaderboardPanel.h"
#include "screens/MainMenuScene.h"
#include "screens/QuickRunFirstScreen.h"
#include "screens/ScreenFrame.h"
#include "screens/ShowAd.h"
#include "support/GameFixture.h"

using namespace testing_support;

namespace {

using SceneFactory = std::function<std::unique_ptr<engine::Scene>()>;

// Takes the running scene's first child as its layer, and gives null when no scene runs or the
// scene has no children. The tests read the layer's children by fixed index, so the layer has to
// stay the scene's first child.
engine::Node* runningLayer() {
    auto* scene = engine::Director::instance().runningScene();
    return scene && scene->childCount() ? scene->children()[0] : nullptr;
}

void open(const SceneFactory& factory) {
    runScene(factory());
    steps(1);
}

// The paragraph of the instruction screens and the prompt.
void expectParagraph(engine::Node* node) {
    auto* label = dynamic_cast<engine::Label*>(node);
    // A failed ASSERT leaves this helper, not the test that called it: it keeps the lines below
    // from reading a null label, but the caller goes on with its own checks.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font(), "Helvetica");
    EXPECT_EQ(label->fontSize(), 10);
    EXPECT_EQ(label->box(), (engine::Size{130, 200}));
    EXPECT_EQ(label->hAlign(), engine::HAlign::Center);
    EXPECT_EQ(label->vAlign(), engine::VAlign::Top);
    EXPECT_EQ(label->color(), ScreenFrame::TextColour);
    // The division is done in double and then narrowed to float, about 145.45.
    EXPECT_EQ(label->worldPosition(), (engine::Vec2{240, static_cast<float>(320 / 2.2)}));
}

// Background, then the menu, then the text on top of both.
void expectBackgroundMenuText(engine::Node* layer) {
    ASSERT_NE(layer, nullptr);
    const auto children = layer->children();
    ASSERT_EQ(children.size(), 3u);
    auto* background = dynamic_cast<engine::Sprite*>(children[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->picture(), "pBackground.png");
    EXPECT_EQ(background->worldPosition(), (engine::Vec2{240, 160}));
    EXPECT_EQ(children[1]->kind(), engine::NodeKind::Menu);
    EXPECT_EQ(children[2]->kind(), engine::NodeKind::Label);
}

// A child of another kind gives a text that matches no expected line, so the comparison fails
// readably instead of crashing. An index past the end throws from at(), which gtest reports as a
// failure.
std::string labelText(engine::Node* layer, std::size_t index) {
    auto* label = dynamic_cast<engine::Label*>(layer->children().at(index));
    return label ? label->text() : "<not a label>";
}

}  // namespace

// -------------------------------------------------------------- instructions

class InstructionTest : public GameTest {};

TEST_F(InstructionTest, EachScreenShowsItsTextOverTheContinueButton) {
    const struct {
        const char* name;
        SceneFactory factory;
        const char* text;
    } cases[] = {
        {"three colours", &FirstScreen::createScene,
         "You Have to Match Color of Candy and Monster. Touch Down on Right side for Orange "
         "Monster , Touch Down on Left side for Purple Moster and leave for Green."},
        {"two colours", &QuickRunFirstScreen::createScene,
         "You Have to Match Color of Candy and Monster. Touch Down for Purple Monster  and leave "
         "for Green."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        open(c.factory);
        auto* layer = runningLayer();
        expectBackgroundMenuText(layer);
        expectParagraph(layer->children()[2]);
        EXPECT_EQ(labelText(layer, 2), c.text);
        auto* proceed = button("continue.png");
        ASSERT_NE(proceed, nullptr);
        EXPECT_EQ(proceed->selectedPicture(), "continue.png");
        // 320 / 3 is about 106.67, under the text's 145.45, as heights grow upward here.
        EXPECT_EQ(proceed->worldPosition(), (engine::Vec2{240, 320.0f / 3}));
        // The cast isn't checked at run time: it relies on the scene's first child being a Layer.
        EXPECT_TRUE(static_cast<engine::Layer*>(layer)->isKeyboardEnabled());
    }
}

// The mode is stored before the screen opens and must be the same after the tap. Each row's check
// names the screen that has to be running then, as a table can't carry the type that screen<T>()
// needs.
TEST_F(InstructionTest, ThreeColourContinueOpensThePlayFieldOfTheStoredMode) {
    const struct {
        int mode;
        std::function<bool()> opened;
    } cases[] = {
        {GameMode::Classic, [] { return screen<ClassicPlay>() != nullptr; }},
        {GameMode::Casual, [] { return screen<CasualPlay>() != nullptr; }},
        // No three-colour field for these: the instructions stay up.
        {GameMode::QuickRun, [] { return screen<FirstScreen>() != nullptr; }},
        {GameMode::None, [] { return screen<FirstScreen>() != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        GameState::getInstance()->setMode(c.mode);
        open(&FirstScreen::createScene);
        tapButton("continue.png");
        EXPECT_TRUE(c.opened());
        EXPECT_EQ(GameState::getInstance()->getMode(), c.mode);
    }
}

// The level is set before the screen opens and read again once the play field runs, so a continue
// button that reset the level or the mode on the way would fail here.
TEST_F(InstructionTest, TwoColourContinueOpensQuickRunAtTheChosenLevel) {
    GameState::getInstance()->setMode(GameMode::QuickRun);
    GameState::getInstance()->setLevel(1);
    open(&QuickRunFirstScreen::createScene);
    tapButton("continue.png");
    EXPECT_NE(screen<GamePlayScene>(), nullptr);
    EXPECT_EQ(GameState::getInstance()->getLevel(), 1);
    EXPECT_EQ(GameState::getInstance()->getMode(), GameMode::QuickRun);
}

// Two touches that must not count: a tap on the text, and a touch that begins at (20, 300) and is
// dragged to (240, 107), nearly the button's centre at 106.67, before it lifts. To press the
// button, a touch has to begin on it.
TEST_F(InstructionTest, TouchesBesideTheButtonChangeNothing) {
    GameState::getInstance()->setMode(GameMode::Classic);
    for (const SceneFactory& factory :
         {SceneFactory(&FirstScreen::createScene), SceneFactory(&QuickRunFirstScreen::createScene)}) {
        open(factory);
        auto* layer = runningLayer();
        tap(240, 150);  // on the text
        touchDown(20, 300);
        steps(1);
        touchMove(240, 107);  // dragged onto continue
        steps(1);
        touchUp(240, 107);
        steps(2);
        // The same pointer means the layer wasn't replaced, not even by a fresh copy of the same
        // screen. The check after it catches a change that was asked for but not yet carried out.
        EXPECT_EQ(runningLayer(), layer);
        EXPECT_FALSE(engine::Director::instance().hasPendingScene());
    }
}

// --------------------------------------------------------------- score panel

class ScorePanelTest : public GameTest {};

TEST_F(ScorePanelTest, LinesShowTheLastAndBestScoreOfTheStoredMode) {
    // Every mode has different numbers, so a line taken from the wrong mode
    // or the wrong key shows.
    const struct {
        const char* name;
        int mode;
        bool stored;
        const char* recent;
        const char* best;
    } cases[] = {
        {"quick run", GameMode::QuickRun, true, "Recent Score : 7", "High Score : 70"},
        {"classic", GameMode::Classic, true, "Recent Score : 12", "High Score : 20"},
        {"casual", GameMode::Casual, true, "Recent Score : -3", "High Score : 5"},
        {"nothing stored yet", GameMode::Classic, false, "Recent Score : 12",
         "High Score : 0"},
        {"no mode chosen", GameMode::None, true, "", ""},
        {"unknown mode", 9, true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The game is set up anew for each case, so what an earlier case stored is gone: "nothing
        // stored yet" expects a best of 0 although the classic row before it stored 20.
        setUpGame();
        auto* state = GameState::getInstance();
        state->setMode(c.mode);
        // The three last scores are separate values and are set whatever the mode: for Classic the
        // panel must pick 12, not 7 or -3. The negative one also shows that a score below zero
        // keeps its sign.
        state->setLocalScore(7);
        state->setClassicLocalScore(12);
        state->setCasualLocalScore(-3);
        if (c.stored) {
            auto& store = engine::Store::instance();
            store.setInteger(StoredKeys::HighScore, 70);
            store.setInteger(StoredKeys::ClassicHighScore, 20);
            store.setInteger(StoredKeys::CasualHighScore, 5);
        }
        open(&GameOverPanel::createScene);
        auto* layer = runningLayer();
        ASSERT_NE(layer, nullptr);
        ASSERT_EQ(layer->childCount(), 5u);
        EXPECT_EQ(labelText(layer, 1), c.recent);
        // With nothing stored the best stays 0 beside a recent 12: the panel shows what is stored
        // and doesn't work out a best from the last score.
        EXPECT_EQ(labelText(layer, 2), c.best);
        EXPECT_EQ(labelText(layer, 4), "");  // no service, no word of the game's fate
        EXPECT_EQ(state->getMode(), c.mode);
    }
}

TEST_F(ScorePanelTest, LayoutBestAboveRecentAndTheButtonLowInTheColumn) {
    GameState::getInstance()->setMode(GameMode::QuickRun);
    open(&GameOverPanel::createScene);
    auto* layer = runningLayer();
    const auto children = layer->children();
    ASSERT_EQ(children.size(), 5u);  // the fate line last
    EXPECT_EQ(static_cast<engine::Sprite*>(children[0])->picture(), "pBackground.png");
    EXPECT_EQ(children[0]->worldPosition(), (engine::Vec2{240, 160}));
    EXPECT_EQ(children[3]->kind(), engine::NodeKind::Menu);
    // Child index and divisor of the screen's height: the recent line sits at 320 / 1.7, about
    // 188.2, and the best line at 320 / 1.5, about 213.3. The larger divisor gives the lower line.
    const std::pair<std::size_t, double> lines[] = {{1, 1.7}, {2, 1.5}};
    for (const auto& [index, divisor] : lines) {
        auto* label = dynamic_cast<engine::Label*>(children[index]);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->font(), "Arial");
        EXPECT_EQ(label->fontSize(), 14);
        EXPECT_EQ(label->box(), (engine::Size{0, 0}));
        EXPECT_EQ(label->hAlign(), engine::HAlign::Center);
        EXPECT_EQ(label->vAlign(), engine::VAlign::Top);
        EXPECT_EQ(label->color(), ScreenFrame::TextColour);
        EXPECT_EQ(label->worldPosition(), (engine::Vec2{240, static_cast<float>(320 / divisor)}));
    }
    auto* back = button("Mainmenu.png");
    ASSERT_NE(back, nullptr);
    const float h = back->contentSize().height;
    // The height follows the button's own picture: a button 40 high would sit at y = 60. The x is
    // about 266.7, a little right of the middle at 240.
    EXPECT_EQ(back->worldPosition(), (engine::Vec2{static_cast<float>(480 / 1.8), 1.5f * h}));
    EXPECT_TRUE(static_cast<engine::Layer*>(layer)->isKeyboardEnabled());
}

// A casual score of 40 beats the empty store's 0, so a panel that saved the best score on opening
// or on leaving would leave 40 behind. The None case shows that the way back needs no chosen mode.
TEST_F(ScorePanelTest, MainMenuButtonWorksInAnyModeAndWritesNothing) {
    for (int mode : {GameMode::None, GameMode::Casual}) {
        SCOPED_TRACE(mode);
        GameState::getInstance()->setMode(mode);
        GameState::getInstance()->setCasualLocalScore(40);
        open(&GameOverPanel::createScene);
        tapButton("Mainmenu.png");
        EXPECT_NE(screen<MainMenuScene>(), nullptr);
        EXPECT_EQ(GameState::getInstance()->getMode(), mode);
        EXPECT_EQ(engine::Store::instance().getInteger(StoredKeys::CasualHighScore), 0);
    }
}

// ----------------------------------------------------------- watch-video prompt

// The score panel's line opens the board of the game's mode at a tap; the
// board is read again every 30 s while it shows, and a tab shows its period
// and is remembered on the device.
class BoardPanelTest : public GameTest {
protected:
    // Answers every board read at once with an empty board, and keeps its URL.
    class Reads : public engine::HttpClient {
    public:
        explicit Reads(std::vector<std::string>& urls) : urls_(&urls) {}
        void send(const std::string& url, const std::string& body, Done done) override {
            urls_->push_back(url);
            engine::HttpReply reply;
            // An empty body is taken for a read and answered 200 with a board; a filled one is
            // taken for a reported score and answered 201 with a rank and a name.
            reply.status = body.empty() ? 200 : 201;
            reply.body = body.empty() ? R"({"mode": 2, "total": 3, "entries": [], "you": {"rank": 3, "name": "Happy Moose 54", "score": 4}})"
                                      : R"({"rank": 3, "name": "Happy Moose 54"})";
            // The answer arrives before send returns, so the callback runs inside the caller's own
            // call. That is why poll has nothing to do and pending is 0.
            done(reply);
        }
        void poll() override {}
        int pending() const override { return 0; }

    private:
        std::vector<std::string>* urls_;
    };
    void TearDown() override {
        // The Leaderboard is one shared instance, while the client it was given points at this
        // fixture's list. Disconnecting before the fixture goes keeps a later test from reaching a
        // list that no longer exists.
        Leaderboard::instance().disconnect();
        GameTest::TearDown();
    }
    std::vector<std::string> urls;
};

TEST_F(BoardPanelTest, TheFateLineOpensTheBoardWhichIsReadAgainAndHasTabs) {
    Leaderboard& board = Leaderboard::instance();
    board.connect("http://scores.test", std::make_unique<Reads>(urls), "rules");
    GameState::getInstance()->setMode(GameMode::Classic);
    board.gameFinished(GameMode::Classic, 4);
    board.afterStep();
    board.pump(1, 0);
    open(&GameOverPanel::createScene);
    const std::string line = labelText(runningLayer(), 4);
    // The rank 3 and the total 3 come from the canned answers. The total stands only in the answer
    // to a read, so a reported score alone can't make this line.
    EXPECT_EQ(line, "Listed: 3rd of 3 \u2014 Classic, all time");
    auto* fate = dynamic_cast<engine::Label*>(runningLayer()->children()[4]);
    ASSERT_NE(fate, nullptr);
    const engine::Rect r = fate->worldRect();
    tap(r.origin.x + r.size.width / 2, r.origin.y + r.size.height - 8);
    steps(1);
    ASSERT_NE(screen<LeaderboardPanel>(), nullptr);

    const std::size_t opened = urls.size();
    // What follows "&player" is cut off before the comparison. If the URL had no "&player", find
    // would give npos and the whole URL would be compared.
    EXPECT_EQ(urls.back().substr(0, urls.back().find("&player")), "http://scores.test/api/v1/boards/2?top=10");
    // 29 seconds are still within the 30 and must bring no read; 2 more make 31 and must bring
    // exactly one.
    seconds(29);
    EXPECT_EQ(urls.size(), opened);
    seconds(2);
    EXPECT_EQ(urls.size(), opened + 1);

    engine::Label* week = nullptr;
    for (engine::Node* n : allNodes())
        if (auto* label = dynamic_cast<engine::Label*>(n); label && label->text() == "This week") week = label;
    ASSERT_NE(week, nullptr);
    const engine::Rect tab = week->worldRect();
    tap(tab.origin.x + tab.size.width / 2, tab.origin.y + tab.size.height / 2);
    EXPECT_NE(urls.back().find("?top=10&period=week"), std::string::npos);
    EXPECT_EQ(Leaderboard::chosenPeriod(), Leaderboard::Period::Week);
    // The pointer was taken before the tap, so this also needs the tab's label to be kept, not
    // rebuilt, when the period changes.
    EXPECT_EQ(week->color(), (engine::Color3{255, 255, 255}));
}

class ShowAdTest : public GameTest {};

// None and -1 give an empty question, yet the label itself must still be there, since the shared
// check wants three children.
TEST_F(ShowAdTest, QuestionFollowsTheStoredMode) {
    const std::pair<int, const char*> cases[] = {
        {GameMode::QuickRun,
         "Do you want to watch video to get more energy to continue Playing same level?"},
        {GameMode::Classic, "Do you want to watch video to get more lives?"},
        {GameMode::Casual, "Do you want to watch video to continue Playing?"},
        {GameMode::None, ""},
        {-1, ""},
    };
    for (const auto& [mode, question] : cases) {
        SCOPED_TRACE(mode);
        GameState::getInstance()->setMode(mode);
        open(&ShowAd::createScene);
        auto* layer = runningLayer();
        expectBackgroundMenuText(layer);
        expectParagraph(layer->children()[2]);
        EXPECT_EQ(labelText(layer, 2), question);
    }
}

TEST_F(ShowAdTest, YesBelowTheCentreNoUnderItByOneAndAFifthHeights) {
    open(&ShowAd::createScene);
    auto* yes = button("yes.png");
    auto* no = button("No.png");
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    // Pinned because the place of No is worked out from it: 160 - 1.2 * 40 = 112. That is 48 under
    // Yes, which leaves 8 units between two buttons 40 high.
    ASSERT_FLOAT_EQ(yes->contentSize().height, 40);
    EXPECT_EQ(yes->worldPosition(), (engine::Vec2{240, 160}));
    EXPECT_EQ(no->worldPosition(), (engine::Vec2{240, static_cast<float>(160 - 1.2 * 40)}));
    auto* menu = runningLayer()->children()[1];
    ASSERT_EQ(menu->childCount(), 2u);
    EXPECT_EQ(menu->children()[0], yes);
    EXPECT_EQ(menu->children()[1], no);
}

TEST_F(ShowAdTest, NoOpensTheScorePanelOfTheSameModeYesDoesNothing) {
    for (int mode : {GameMode::None, GameMode::Classic}) {
        SCOPED_TRACE(mode);
        GameState::getInstance()->setMode(mode);
        open(&ShowAd::createScene);
        // Kept to tell this prompt from a new one of the same kind: after Yes, and after a tap
        // beside the buttons, the very same scene must still be running.
        auto* prompt = screen<ShowAd>();
        tapButton("yes.png");
        EXPECT_EQ(screen<ShowAd>(), prompt);
        EXPECT_FALSE(engine::Director::instance().hasPendingScene());
        tap(60, 280);  // beside the buttons
        EXPECT_EQ(screen<ShowAd>(), prompt);
        tapButton("No.png");
        EXPECT_NE(screen<GameOverPanel>(), nullptr);
        EXPECT_EQ(GameState::getInstance()->getMode(), mode);
    }
}
