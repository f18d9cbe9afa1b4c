// The play fields as the player sees them: where everything stands, the
// timers they start, and how touches set the monster's colour.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameMode.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/KeyCode.h"
#include "engine/Label.h"
#include "engine/Process.h"
#include "engine/ProgressBar.h"
#include "engine/Sprite.h"
#include "engine/View.h"
#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "play/GameRandom.h"
#include "play/PlayField.h"
#include "support/GameFixture.h"
#include "support/PixelShot.h"

using namespace testing_support;
using testing_support::PixelShot;

namespace {

std::unique_ptr<engine::Scene> fieldFor(int mode);

// Names a node by its kind and content, so that a child list can be compared as plain text. A node
// that is none of the three kinds becomes "other" and still takes up its place in the list.
std::string describe(engine::Node* node) {
    if (auto* s = dynamic_cast<engine::Sprite*>(node)) return "sprite " + s->picture();
    if (auto* l = dynamic_cast<engine::Label*>(node)) return "label " + l->text();
    if (dynamic_cast<engine::ProgressBar*>(node)) return "bar";
    return "other";
}

// Keeps the order of children(), so comparing the whole list catches an extra, a lost or a
// reordered child alike.
std::vector<std::string> childrenOf(engine::Node* node) {
    std::vector<std::string> out;
    for (auto* child : node->children()) out.push_back(describe(child));
    return out;
}

// To the last bit: the callers pass the double quotient where the field divides
// by a decimal, and it arrives here rounded to float as the field stores it; a
// division made in float instead lands a few units in the last place away.
void expectAt(engine::Node* node, float x, float y) {
    // A failed ASSERT leaves only this helper, before the null node is read; the calling test goes
    // on with its next line.
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->position().x, x) << describe(node);
    EXPECT_EQ(node->position().y, y) << describe(node);
}

// The style shared by the text on a play field. Only the size differs between callers: 12 for
// score and level, 10 for the count.
void expectFieldLabel(engine::Label* label, float size) {
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->font(), "Arial");
    EXPECT_EQ(label->fontSize(), size);
    EXPECT_EQ(label->box(), (engine::Size{0, 0}));
    EXPECT_EQ(label->hAlign(), engine::HAlign::Center);
    EXPECT_EQ(label->vAlign(), engine::VAlign::Top);
    EXPECT_EQ(label->color(), (engine::Color3{41, 152, 85}));
}

}  // namespace

// A 720 x 1280 portrait phone: visible 180 x 320 from (150, 0), so the labels
// hang from h - w/4 = 275 while the monster and the icons follow the window.
TEST(PlayFieldLayout, QuickRunOnAPortraitPhone) {
    // These are plain tests without a fixture, because each needs its own screen size; setUpGame
    // and tearDownGame therefore stand in the test body.
    setUpGame({720, 1280});
    // Set before the scene is made, since the level label and the timers checked below are those
    // of a field started at level 7.
    GameState::getInstance()->setLevel(7);
    runScene(GamePlayScene::createScene());
    auto* field = screen<GamePlayScene>();
    ASSERT_NE(field, nullptr);

    // The positions in this list matter further down: the background is child 0 and the three
    // candy icons are children 8, 9 and 10.
    EXPECT_EQ(childrenOf(field),
              (std::vector<std::string>{"sprite pBackground.png", "sprite monster-1.png",
                                        "label Score : 0", "label Level : 7", "bar", "label 0",
                                        "label 0", "label 0", "sprite candy-1.png",
                                        "sprite candy-2.png", "sprite candy-3.png"}));
    const auto nodes = field->children();
    expectAt(nodes[0], 240, 160);
    expectAt(field->monster, 240, 320.0f / 7);
    EXPECT_EQ(field->monster->tag(), ColourTag::Green);
    expectAt(field->scoreLabel, 480 / 1.7, 275);
    expectAt(field->levelLabel, 192, 275);
    // The bar hangs lower than the labels, at h - w/3: 320 - 180/3 = 260 here, and 270 - 480/3 =
    // 110 in the landscape test.
    expectAt(field->energyBar, 240, 260);
    expectFieldLabel(field->scoreLabel, 12);
    expectFieldLabel(field->levelLabel, 12);
    expectFieldLabel(field->greenCountLabel, 10);

    // Each count stands one icon width (the green icon's) right of its icon.
    const float g = nodes[8]->contentSize().width;
    // With a width of zero the count positions below would equal the icons' own and prove nothing
    // about the gap.
    EXPECT_GT(g, 0);
    expectAt(nodes[8], 480 / 2.82, 320 / 1.64);
    expectAt(nodes[9], 480 / 2.81, 320 / 1.8);
    expectAt(nodes[10], 480 / 2.8, 160);
    expectAt(field->greenCountLabel, 480 / 2.82 + g, 320 / 1.64);
    expectAt(field->purpleCountLabel, 480 / 2.81 + g, 320 / 1.8);
    expectAt(field->orangeCountLabel, 480 / 2.8 + g, 160);

    EXPECT_EQ(field->energyBar->type(), engine::ProgressBar::Type::Bar);
    EXPECT_EQ(field->energyBar->midpoint(), (engine::Vec2{0, 0}));
    EXPECT_EQ(field->energyBar->barChangeRate(), (engine::Vec2{1, 0}));
    EXPECT_EQ(field->energyBar->percentage(), 100);
    EXPECT_EQ(field->energyBar->sprite()->picture(), "bar.png");

    EXPECT_TRUE(field->isKeyboardEnabled());
    // Compared with a tolerance of four units in the last place, unlike the positions above, so an
    // interval worked out in float still matches its decimal.
    EXPECT_FLOAT_EQ(field->scheduledInterval("addMonster"), 0.76f);
    EXPECT_FLOAT_EQ(field->scheduledInterval("updateGameLevel"), 0.02f);
    tearDownGame();
}

// Where "Level : N" hangs at the counters' height (from just wider than 4:3
// to 16:9) the three icons and counts step left together, just clear of the
// label's widest text; their heights, and everything else, stay. At 4:3 the
// label hangs above them and they keep their places.
TEST(PlayFieldLayout, QuickRunCountersStepLeftOfTheLevelLabelWhereItsRowMeetsTheirs) {
    struct Case {
        const char* shape;
        engine::Size frame;
        bool moved;
    };
    for (const Case& c : {Case{"4:3", {1024, 768}, false}, Case{"3:2", {960, 640}, true},
                          Case{"16:10", {1280, 800}, true}, Case{"16:9", {1280, 720}, true}}) {
        SCOPED_TRACE(c.shape);
        setUpGame(c.frame);
        GameState::getInstance()->setLevel(20);
        runScene(GamePlayScene::createScene());
        auto* field = screen<GamePlayScene>();
        ASSERT_NE(field, nullptr);
        const auto nodes = field->children();
        const float g = nodes[8]->contentSize().width;
        const float label = field->levelLabel->position().x - field->levelLabel->contentSize().width / 2;
        const float shift = float(480 / 2.8) - nodes[10]->position().x;
        const double divisors[][2] = {{2.82, 1.64}, {2.81, 1.8}, {2.8, 2.0}};
        engine::Label* counts[] = {field->greenCountLabel, field->purpleCountLabel, field->orangeCountLabel};
        for (int i = 0; i < 3; ++i) {
            expectAt(nodes[std::size_t(8 + i)], float(480 / divisors[i][0]) - shift, float(320 / divisors[i][1]));
            expectAt(counts[i], float(480 / divisors[i][0] + g) - shift, float(320 / divisors[i][1]));
        }
        if (!c.moved) {
            EXPECT_EQ(shift, 0);
        } else {
            // The orange count, four digits wide, ends 2 units before the label.
            counts[2]->setText("0000");
            const float countRight = counts[2]->position().x + counts[2]->contentSize().width / 2;
            EXPECT_NEAR(label - countRight, 2, 0.01);
        }
        tearDownGame();
    }
}

TEST(PlayFieldLayout, CasualAndClassicShowOnlyScoreAndLives) {
    setUpGame({720, 1280});
    runScene(CasualPlay::createScene());
    auto* casual = screen<CasualPlay>();
    ASSERT_NE(casual, nullptr);
    // Compared with Quick Run there is no level label, energy bar, colour count or candy icon;
    // three life icons follow the score instead.
    EXPECT_EQ(childrenOf(casual),
              (std::vector<std::string>{"sprite pBackground.png", "sprite monster-1.png",
                                        "label Score : 0", "sprite live.png", "sprite live.png",
                                        "sprite live.png"}));
    // The icons are numbered from right to left: x is 200, then about 184.6, then about 168.4. The
    // first one is thus the rightmost.
    expectAt(casual->lifeIcon1, 200, 275);
    expectAt(casual->lifeIcon2, 480 / 2.6, 275);
    expectAt(casual->lifeIcon3, 480 / 2.85, 275);
    EXPECT_EQ(casual->lives, 3);
    EXPECT_FLOAT_EQ(casual->scheduledInterval("addMonster"), 1.0f);
    // Casual has no level timer, so nothing that depends on updateGameLevel may be expected to
    // happen on this field.
    EXPECT_FALSE(casual->isScheduled("updateGameLevel"));
    EXPECT_TRUE(casual->isKeyboardEnabled());

    runScene(ClassicPlay::createScene());
    auto* classic = screen<ClassicPlay>();
    ASSERT_NE(classic, nullptr);
    EXPECT_EQ(childrenOf(classic),
              (std::vector<std::string>{"sprite pBackground.png", "sprite monster-1.png",
                                        "label Score : 0"}));
    EXPECT_FLOAT_EQ(classic->scheduledInterval("addMonster"), 1.0f);
    // Two entry points mean rows 1 and 2 of the entry table, (0, 640) and (480, 640), so Classic
    // candies come from the two upper corners only.
    EXPECT_EQ(classic->entryPoints, 2);
    EXPECT_FLOAT_EQ(classic->fallDuration, 3.4f);
    tearDownGame();
}

// 1280 x 720: visible 480 x 270 from (0, 25); the labels and bar go by the
// visible size alone, not its origin.
TEST(PlayFieldLayout, LandscapeLabelsFollowTheVisibleSize) {
    setUpGame({1280, 720});
    GameState::getInstance()->setLevel(1);
    runScene(GamePlayScene::createScene());
    auto* field = screen<GamePlayScene>();
    ASSERT_NE(field, nullptr);
    expectAt(field->children()[0], 240, 160);
    // Height minus a quarter of the width: 270 - 480/4 = 150. Adding the visible origin of 25
    // would give 175 and fail.
    EXPECT_NEAR(field->scoreLabel->position().y, 150, 0.01);
    EXPECT_NEAR(field->levelLabel->position().y, 150, 0.01);
    EXPECT_NEAR(field->energyBar->position().y, 110, 0.01);
    tearDownGame();
}

// Screens beyond 16:9 (a 20:9 phone either way up, a long desktop window)
// show the game in their middle 16:9 or 9:16, so the monster stands where it
// does at 1280 x 720 or 720 x 1280: on screen, above the frame's bottom edge,
// and the night sky and hills of the background fill the screen beside the
// frame rather than black.
TEST(PlayFieldLayout, TheMonsterIsOnScreenAtEveryShape) {
    // Two shapes leave room at the sides and one above and below, so both branches of the edge
    // check below are used.
    for (engine::Size screenSize : {engine::Size{2400, 1080}, engine::Size{1080, 2400},
                                    engine::Size{1500, 500}}) {
        SCOPED_TRACE(::testing::Message() << screenSize.width << "x" << screenSize.height);
        setUpGame(screenSize);
        runScene(ClassicPlay::createScene());
        steps(1);
        auto* field = screen<ClassicPlay>();
        ASSERT_NE(field, nullptr);
        const auto& director = engine::Director::instance();
        const engine::Vec2 at = field->monster->worldPosition();
        // Half the height is added because the position is taken as the monster's centre. At the
        // bottom only that centre has to be in view, at the top the whole picture.
        const float top = at.y + field->monster->contentSize().height / 2;
        EXPECT_GT(at.y, director.visibleOrigin().y);
        EXPECT_LT(top, director.visibleOrigin().y + director.visibleSize().height);

        const engine::View& view = *director.view();
        PixelShot shot(director.runningScene(), "monster-on-screen");
        ASSERT_TRUE(shot.ok());
        // The shot must be as wide as the screen, because the pixel positions worked out below
        // index it directly.
        ASSERT_EQ(shot.width(), int(screenSize.width));
        const engine::Vec2 pixel = view.designToScreen(at);
        EXPECT_TRUE(shot.inked(int(pixel.x), int(pixel.y))) << "the monster shows";
        // One pixel outside the frame on each side shows the background, and
        // so does one inside.
        const engine::Vec2 o = view.frameOrigin();
        // A frame origin right of zero means the spare room is at the sides, otherwise above and
        // below. This relies on every size in the loop being beyond 16:9; at exactly 16:9 both
        // origins would be 0 and the pixel before the frame would be -1.
        const engine::Size f = view.frameSize();
        const bool wide = o.x > 0;
        const int midX = int(o.x + f.width / 2), midY = int(o.y + f.height / 2);
        // At 2400 x 1080 the frame is 1920 wide and starts at x = 240, so before is 239 and after
        // is 2160, both just outside; the last two checks then read 240 and 2159, just inside.
        const int before = wide ? int(o.x) - 1 : int(o.y) - 1;
        const int after = wide ? int(o.x + f.width) : int(o.y + f.height);
        EXPECT_TRUE(wide ? shot.inked(before, midY) : shot.inked(midX, before));
        EXPECT_TRUE(wide ? shot.inked(after, midY) : shot.inked(midX, after));
        EXPECT_TRUE(wide ? shot.inked(before + 1, midY) : shot.inked(midX, before + 1));
        EXPECT_TRUE(wide ? shot.inked(after - 1, midY) : shot.inked(midX, after - 1));
        tearDownGame();
    }
}

// A phone turned mid-game (or a window resized): the field keeps its game
// and places its labels, bar and icons where a field opened in the new shape
// has them, while the monster and the candies, which stand in the design
// area, go on exactly as they would have unturned.
TEST(PlayFieldLayout, AFieldTurnedMidGamePlacesItsLabelsAnewAndPlaysOnAsBefore) {
    struct Turn {
        const char* name;
        engine::Size from, to;
    };
    const Turn turns[] = {{"20:9 to 9:20", {2400, 1080}, {1080, 2400}},
                          {"9:16 to 3:2", {720, 1280}, {960, 640}},
                          {"16:9 to 4:3", {1280, 720}, {1024, 768}}};
    struct Played {
        std::vector<engine::Vec2> laidOut;  // the nodes the field is built with
        std::vector<engine::Vec2> candies;
        int score = 0, level = 0, energy = 0, monster = 0;
        std::uint64_t serial = 0;
    };
    // The field of `mode` from level 12 (its counters step aside at 3:2 and
    // 16:9), fingers down and up now and then, for four seconds (before
    // Classic's first candy lands); turned to `to` after two, when `to` is
    // given.
    const auto play = [](int mode, engine::Size from, engine::Size to) {
        setUpGame(from);
        GameRandom::jumpTo(0);
        GameState::getInstance()->setLevel(12);
        runScene(fieldFor(mode));
        auto* field = screen<PlayField>();
        Played out;
        if (!field) return out;
        out.serial = field->serial();
        const std::size_t built = field->children().size();
        for (int second = 0; second < 4; ++second) {
            if (second == 2 && to.width > 0) engine::Director::instance().view()->setScreenSize(to);
            touchDown(second % 2 ? 100 : 380, 160);
            seconds(0.5);
            touchUp(100, 160);
            seconds(0.5);
        }
        field = screen<PlayField>();
        if (!field) return out;
        const auto nodes = field->children();
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            auto* sprite = dynamic_cast<engine::Sprite*>(nodes[i]);
            if (i < built)
                out.laidOut.push_back(nodes[i]->position());
            else if (sprite && sprite->picture().rfind("candy-", 0) == 0)
                out.candies.push_back(nodes[i]->position());
        }
        out.score = field->score;
        out.monster = field->monster->tag();
        out.serial = out.serial == field->serial() ? out.serial : 0;
        if (auto* quick = dynamic_cast<GamePlayScene*>(field)) out.level = quick->level, out.energy = quick->energy;
        tearDownGame();
        return out;
    };
    const auto positions = [](const std::vector<engine::Vec2>& at) {
        std::ostringstream text;
        for (engine::Vec2 p : at) text << "(" << p.x << ", " << p.y << ") ";
        return text.str();
    };
    for (int mode : {GameMode::QuickRun, GameMode::Classic, GameMode::Casual}) {
        for (const Turn& turn : turns) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", " << turn.name);
            const Played turned = play(mode, turn.from, turn.to);
            const Played there = play(mode, turn.to, {});
            const Played unturned = play(mode, turn.from, {});
            ASSERT_NE(turned.serial, 0u) << "the field was left or built again";
            ASSERT_FALSE(turned.candies.empty());
            EXPECT_EQ(positions(turned.laidOut), positions(there.laidOut));
            EXPECT_EQ(positions(turned.candies), positions(unturned.candies));
            EXPECT_EQ(turned.score, unturned.score);
            EXPECT_EQ(turned.monster, unturned.monster);
            EXPECT_EQ(turned.level, unturned.level);
            EXPECT_EQ(turned.energy, unturned.energy);
        }
    }
}

// --- the touch rule --------------------------------------------------------------

namespace {

// One row of the touch table: a field to start, the touches to play on it and the colour the
// monster must end with.
struct TouchCase {
    const char* name;
    int mode;
    int level;
    // Touches, each applied by the step after it; x along the window, y = 160.
    std::vector<std::function<void()>> touches;
    int colour;  // the monster's afterwards
};

// Any mode other than Classic or Casual gives a Quick Run field. The level is not passed in, so
// the caller sets it in GameState first.
std::unique_ptr<engine::Scene> fieldFor(int mode) {
    if (mode == GameMode::Classic) return ClassicPlay::createScene();
    if (mode == GameMode::Casual) return CasualPlay::createScene();
    return GamePlayScene::createScene();
}

// These four only build a touch; it is sent when the returned function is called, after the row's
// field is running. Position and finger id are captured by value because the table outlives the
// call that made them.
std::function<void()> down(float x, int id = 0) {
    return [=] { touchDown(x, 160, id); };
}
std::function<void()> move(float x, int id = 0) {
    return [=] { touchMove(x, 160, id); };
}
std::function<void()> up(float x, int id = 0) {
    return [=] { touchUp(x, 160, id); };
}
// Queued at the director directly, with the Cancelled phase, at the same window height of 160 as
// the other touches.
std::function<void()> cancel(float x, int id = 0) {
    return [=] {
        engine::Director::instance().queueTouchInWindow(engine::TouchPhase::Cancelled, id,
                                                        {x, 160});
    };
}

}  // namespace

// Adds nothing to GameTest; it gives the touch and key tests a common name and the usual set-up
// and tear-down.
class PlayTouchRule : public GameTest {};

TEST_F(PlayTouchRule, ColourByWhereTheTouchBegan) {
    using namespace GameMode;
    const int G = ColourTag::Green, P = ColourTag::Purple, O = ColourTag::Orange;
    const TouchCase cases[] = {
        {"quick level 1, right half is purple too", QuickRun, 1, {down(400)}, P},
        {"quick level 5, centre line is purple", QuickRun, 5, {down(240)}, P},
        {"quick level 6, left half", QuickRun, 6, {down(10)}, P},
        {"quick level 6, right half", QuickRun, 6, {down(470)}, O},
        {"quick level 6, centre keeps green", QuickRun, 6, {down(240)}, G},
        {"quick level 6, centre keeps orange", QuickRun, 6, {down(400, 1), down(240, 2)}, O},
        {"classic, right half", Classic, 0, {down(300)}, O},
        {"classic, centre turns green", Classic, 0, {down(400, 1), down(240, 2)}, G},
        {"casual, centre turns green", Casual, 0, {down(100, 1), down(240, 2)}, G},
        {"casual, left half", Casual, 0, {down(239)}, P},
        {"slide to the other half keeps purple", QuickRun, 8, {down(100), move(400)}, P},
        {"slide keeps orange in classic", Classic, 0, {down(400), move(10)}, O},
        {"lifting turns green", Casual, 0, {down(100), up(100)}, G},
        // The system took the finger (the game went to the background).
        {"a cancelled touch turns green", QuickRun, 7, {down(400), cancel(400)}, G},
        {"one of two cancelled turns green too", Classic, 0, {down(100, 1), down(400, 2), cancel(400, 2)}, G},
        {"a touch down again without lifting sets its colour", Classic, 0, {down(400), down(10)}, P},
        {"second finger sets its own colour", QuickRun, 9, {down(100, 1), down(400, 2)}, O},
        {"first lift turns green, other finger resting", Classic, 0,
         {down(100, 1), down(400, 2), up(100, 1)}, G},
    };
    for (const TouchCase& c : cases) {
        SCOPED_TRACE(c.name);
        GameState::getInstance()->setLevel(c.level);
        runScene(fieldFor(c.mode));
        steps(1);
        auto* field = screen<PlayField>();
        ASSERT_NE(field, nullptr);
        for (const auto& touch : c.touches) {
            touch();
            steps(1);
        }
        EXPECT_EQ(field->monster->tag(), c.colour);
        EXPECT_EQ(field->monster->picture(), ColourTag::monsterPicture(c.colour));
        engine::Director::instance().reset();
    }
}

// --- keys --------------------------------------------------------------------------

TEST_F(PlayTouchRule, BackEndsTheGameOnEveryPlayFieldAndOverThePopup) {
    // Starts at a value that a normal exit does not give, so a 0 later can only have come through
    // the hook.
    int status = -1;
    engine::setExitHook([&](int s) { status = s; });
    for (int mode : {GameMode::QuickRun, GameMode::Classic, GameMode::Casual}) {
        GameState::getInstance()->setLevel(1);
        runScene(fieldFor(mode));
        steps(1);
        // The counterpart to Back: a step with the Menu key must pass without an exit, which shows
        // that not just any key ends the game.
        engine::Director::instance().queueKey(engine::KeyCode::Menu);
        EXPECT_NO_THROW(steps(1));
        // Cleared on each round, or the 0 left by the previous mode would satisfy the check for
        // this one.
        status = -1;
        engine::Director::instance().queueKey(engine::KeyCode::Back);
        EXPECT_THROW(steps(1), engine::ProcessExit);
        EXPECT_EQ(status, 0);
    }
    runScene(GamePlayScene::createScene());
    auto* field = screen<GamePlayScene>();
    // Twenty greens meet the goal of level 1 without playing for them. The level timer ticks every
    // 0.02 s and a step lasts 1/60 s, about 0.017 s, so one step is too short and the second
    // brings the tick that opens the popup.
    field->greenCaught = 20;
    steps(2);
    ASSERT_NE(field->popup, nullptr);
    // Backspace is used here in place of Back, so this part covers the second key that ends the
    // game as well as the popup being open.
    engine::Director::instance().queueKey(engine::KeyCode::Backspace);
    EXPECT_THROW(steps(1), engine::ProcessExit);
    EXPECT_EQ(status, 0);
}
