// The level-complete popup: its layout, play standing still under it, and
// continue; also the field's way out when the popup can't be built.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameState.h"
#include "engine/Director.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/Menu.h"
#include "engine/Sprite.h"
#include "play/GamePlayScene.h"
#include "play/PopupLayer.h"
#include "support/GameFixture.h"

using namespace testing_support;

namespace {

// A field whose popups can't be built.
class NoPopupPlay : public GamePlayScene {
protected:
    std::unique_ptr<PopupLayer> buildPopup() override { return nullptr; }
};

engine::Node* firstCandy(GamePlayScene& field) {
    auto next = field.nextArrival();
    return next ? next->candy : nullptr;
}

}  // namespace

class PlayPopup : public GameTest {
protected:
    GamePlayScene* start(int level = 1) {
        GameState::getInstance()->setLevel(level);
        runScene(GamePlayScene::createScene());
        return screen<GamePlayScene>();
    }
    static void completeLevel(GamePlayScene& field) {
        field.greenCaught = 20;
        steps(2);
    }
};

TEST_F(PlayPopup, Layout) {
    auto popup = PopupLayer::create();
    ASSERT_NE(popup, nullptr);
    auto children = popup->children();
    ASSERT_EQ(children.size(), 3u);
    auto* background = dynamic_cast<engine::Sprite*>(children[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->picture(), "pBackground.png");
    EXPECT_EQ(background->position(), (engine::Vec2{240, 160}));
    ASSERT_NE(dynamic_cast<engine::Menu*>(children[1]), nullptr);
    EXPECT_EQ(children[1]->position(), (engine::Vec2{0, 0}));
    auto* button = popup->continueButton();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->parent(), children[1]);
    EXPECT_EQ(button->normalPicture(), "continue.png");
    EXPECT_EQ(button->selectedPicture(), "continue.png");
    EXPECT_EQ(button->position(), (engine::Vec2{240, 80}));
    auto* label = popup->goalLabel;
    EXPECT_EQ(children[2], label);
    EXPECT_EQ(label->text(), "Catch 20 candies to complete Level!");
    EXPECT_EQ(label->font(), "Helvetica");
    EXPECT_EQ(label->fontSize(), 12);
    EXPECT_EQ(label->box(), (engine::Size{130, 200}));
    EXPECT_EQ(label->hAlign(), engine::HAlign::Center);
    EXPECT_EQ(label->vAlign(), engine::VAlign::Top);
    EXPECT_EQ(label->position(), (engine::Vec2{240, static_cast<float>(320 / 2.2)}));
    EXPECT_EQ(label->color(), (engine::Color3{41, 152, 85}));
    EXPECT_TRUE(popup->isKeyboardEnabled());
    popup->setLabel("Next goal");
    EXPECT_EQ(label->text(), "Next goal");
}

// Candies and timers stand still under the popup and go on from where they
// stood; touches still reach the field; the spawn timer keeps its interval.
TEST_F(PlayPopup, PlayStandsStillUnderThePopupAndContinueResumesIt) {
    auto* field = start(1);
    steps(90);  // a candy spawned at 1 s, half a second into its fall
    engine::Node* candy = firstCandy(*field);
    ASSERT_NE(candy, nullptr);
    const double leftBefore = field->nextArrival()->secondsLeft;
    completeLevel(*field);
    ASSERT_NE(field->popup, nullptr);
    const engine::Vec2 stood = candy->position();
    const std::size_t falling = field->fallingCandyCount();

    steps(120);
    EXPECT_EQ(candy->position(), stood);
    EXPECT_EQ(field->fallingCandyCount(), falling);
    // A touch beside the button reaches the field below the popup.
    touchDown(100, 200);
    steps(1);
    EXPECT_EQ(field->monster->tag(), ColourTag::Purple);
    touchUp(100, 200);
    steps(1);
    EXPECT_EQ(field->monster->tag(), ColourTag::Green);
    ASSERT_NE(field->popup, nullptr);

    tap(240, 80);
    EXPECT_EQ(field->popup, nullptr);
    EXPECT_FALSE(engine::Director::instance().isPaused());
    for (auto* child : field->children()) EXPECT_EQ(dynamic_cast<PopupLayer*>(child), nullptr);
    // Running time since the first look: the two steps up to the tick that
    // paused, and the tap's own step, whose input resumed play.
    EXPECT_NE(candy->position(), stood);
    EXPECT_EQ(firstCandy(*field), candy);
    EXPECT_NEAR(field->nextArrival()->secondsLeft, leftBefore - 3.0 / 60, 1e-3);

    // Level 2: a candy a second still, each falling 3.2 s from three points.
    EXPECT_FLOAT_EQ(field->scheduledInterval("addMonster"), 1.0f);
    EXPECT_FLOAT_EQ(field->fallDuration, 3.2f);
    EXPECT_EQ(field->entryPoints, 3);
    const std::size_t before = field->fallingCandyCount();
    seconds(1);
    EXPECT_EQ(field->fallingCandyCount(), before + 1);
}

// Without a popup there would be no button to continue with: play goes on
// at the next level.
TEST_F(PlayPopup, APopupThatCantBeBuiltLeavesPlayRunning) {
    GameState::getInstance()->setLevel(1);
    auto scene = engine::Scene::create();
    scene->addChild(engine::Layer::create<NoPopupPlay>());
    runScene(std::move(scene));
    auto* field = screen<GamePlayScene>();
    ASSERT_NE(field, nullptr);
    completeLevel(*field);
    EXPECT_EQ(field->popup, nullptr);
    EXPECT_FALSE(engine::Director::instance().isPaused());
    EXPECT_EQ(field->level, 2);
    EXPECT_EQ(field->greenCaught, 0);
    seconds(2);
    EXPECT_GT(field->fallingCandyCount(), 0u);
}

// Continue with no popup up, or from a popup already taken off, changes
// nothing: it neither resumes nor removes anything.
TEST_F(PlayPopup, AContinueWithNoPopupIsHarmless) {
    auto* field = start(1);
    completeLevel(*field);
    PopupLayer* popup = field->popup;
    ASSERT_NE(popup, nullptr);
    field->clickBtnContinue();
    EXPECT_EQ(field->popup, nullptr);

    engine::Director::instance().pause();
    const std::size_t children = field->childCount();
    field->clickBtnContinue();
    popup->continueBtnCallback(nullptr);  // still alive until the step ends
    EXPECT_TRUE(engine::Director::instance().isPaused());
    EXPECT_EQ(field->childCount(), children);
    engine::Director::instance().resume();
    steps(1);

    // A goal met while a popup is still up replaces it: never two at once.
    completeLevel(*field);
    field->purpleCaught = 40;
    engine::Director::instance().resume();
    steps(2);
    int popups = 0;
    for (auto* child : field->children()) popups += dynamic_cast<PopupLayer*>(child) != nullptr;
    EXPECT_EQ(popups, 1);
    EXPECT_EQ(field->level, 3);
    tap(240, 80);
    EXPECT_EQ(field->popup, nullptr);
    EXPECT_FALSE(engine::Director::instance().isPaused());
}
