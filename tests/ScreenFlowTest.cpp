// The screens together: the Back key on each of them, and one whole trip
// from the main menu through a Classic game to the score panel and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "app/Screen.h"
#include "engine/ImageButton.h"
#include "engine/KeyCode.h"
#include "engine/Label.h"
#include "engine/Process.h"
#include "engine/Store.h"
#include "platform/Snapshot.h"
#include "play/ClassicPlay.h"
#include "replay/StoredKeys.h"
#include "screens/FirstScreen.h"
#include "screens/GameOverPanel.h"
#include "screens/MainMenuScene.h"
#include "screens/MainPlayScene.h"
#include "screens/SceneRegistry.h"
#include "support/GameFixture.h"

using namespace testing_support;

namespace {

// Opens the registered screen by its name and steps once.
void openScreen(std::string_view name) {
    setUpGame();
    auto factory = SceneRegistry::find(name);
    ASSERT_NE(factory, nullptr);
    runScene(factory());
    steps(1);
}

// The exit status the key ended the process with; -1 if it did not.
int exitStatusAfterKey(int keyCode) {
    engine::Director::instance().queueKey(keyCode);
    try {
        steps(1);
    } catch (const engine::ProcessExit& exit) {
        return exit.status;
    }
    return -1;
}

}  // namespace

class ScreenFlowTest : public GameTest {};

TEST_F(ScreenFlowTest, EveryRegisteredScreenOpensByItsNameAndEndsOnBackAndBackspace) {
    const auto names = SceneRegistry::names();
    EXPECT_EQ(std::set<std::string_view>(names.begin(), names.end()).size(), names.size());
    for (int key : {engine::KeyCode::Back, engine::KeyCode::Backspace}) {
        for (std::string_view name : names) {
            SCOPED_TRACE(std::string(name) + " key " + std::to_string(key));
            openScreen(name);
            // The popup opens over a play field; every other screen is the
            // scene's own, as snapshots name it.
            std::vector<std::string_view> shown;
            for (engine::Node* node : allNodes())
                if (auto* screen = dynamic_cast<Screen*>(node)) shown.push_back(screen->name());
            EXPECT_NE(std::find(shown.begin(), shown.end(), name), shown.end());
            if (name != "PopupLayer") {
                EXPECT_EQ(Snapshot::runningScreen(), name);
            }
            EXPECT_EQ(exitStatusAfterKey(key), 0);
            EXPECT_TRUE(engine::Director::instance().isEnding());
        }
    }
}

TEST_F(ScreenFlowTest, OtherKeysLeaveEveryScreenAsItIs) {
    for (std::string_view name : SceneRegistry::names()) {
        SCOPED_TRACE(name);
        openScreen(name);
        auto* layer = engine::Director::instance().runningScene()->children().at(0);
        for (int key : {engine::KeyCode::Menu, engine::KeyCode::Left, engine::KeyCode::Center,
                        engine::KeyCode::Enter, engine::KeyCode::Play})
            EXPECT_EQ(exitStatusAfterKey(key), -1) << key;
        EXPECT_EQ(engine::Director::instance().runningScene()->children().at(0), layer);
        EXPECT_FALSE(engine::Director::instance().isEnding());
    }
}

TEST_F(ScreenFlowTest, MainMenuThroughAClassicGameToTheScorePanelAndBack) {
    engine::Store::instance().setInteger(StoredKeys::ClassicHighScore, 1000);
    runScene(MainMenuScene::createScene());
    steps(1);
    tapButton("play.png");
    ASSERT_NE(screen<MainPlayScene>(), nullptr);
    tapButton("classic.png");
    ASSERT_NE(screen<FirstScreen>(), nullptr);
    EXPECT_EQ(GameState::getInstance()->getMode(), GameMode::Classic);
    tapButton("continue.png");
    ASSERT_NE(screen<ClassicPlay>(), nullptr);

    // No finger down: the monster stays green, so the first candy of another
    // colour ends the game. Two minutes is far more than that can take.
    for (int step = 0; step < 120 * 60 && !screen<GameOverPanel>(); ++step) steps(1);
    ASSERT_NE(screen<GameOverPanel>(), nullptr) << "the Classic game did not end";

    const int score = GameState::getInstance()->getClassicLocalScore();
    EXPECT_GE(score, 0);
    auto* panel = screen<GameOverPanel>();
    auto text = [&](std::size_t i) {
        return static_cast<engine::Label*>(panel->children().at(i))->text();
    };
    EXPECT_EQ(text(1), "Recent Score : " + std::to_string(score));
    EXPECT_EQ(text(2), "High Score : 1000");

    tapButton("Mainmenu.png");
    EXPECT_NE(screen<MainMenuScene>(), nullptr);
    EXPECT_NE(button("play.png"), nullptr);
}
