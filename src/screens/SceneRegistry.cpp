/*
 * Looks up screens by name in one constant table that pairs each name with the function that makes
 * its scene. Lookup, listing and the error text all walk that same table, so a screen added there
 * is known to all three, in the same order.
 */
#include "screens/SceneRegistry.h"

#include <utility>

#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "play/PopupLayer.h"
#include "screens/FirstScreen.h"
#include "screens/GameOverPanel.h"
#include "screens/LeaderBoardMainPlay.h"
#include "screens/LeaderboardPanel.h"
#include "screens/LevelScene.h"
#include "screens/MainMenuScene.h"
#include "screens/MainPlayScene.h"
#include "screens/QuickRunFirstScreen.h"
#include "screens/ScoresMainPlay.h"
#include "screens/ShowAd.h"

namespace {

// The popup belongs to a running Quick Run: open one and bring the popup up as
// a met goal would, engine paused underneath.
std::unique_ptr<engine::Scene> playFieldWithPopup() {
    auto scene = GamePlayScene::createScene();
    if (!scene) return nullptr;
    // The field is searched for among the scene's direct children only, and the first match gets
    // the popup. Without a match the scene is returned with no popup.
    for (engine::Node* child : scene->children()) {
        if (auto* field = dynamic_cast<GamePlayScene*>(child)) {
            field->showPopup();
            break;
        }
    }
    return scene;
}

struct Entry {
    std::string_view name;
    SceneRegistry::Factory factory;
};

// Needs a kName and a static createScene() of exactly the Factory type in T; a class without them
// fails to compile instead of failing at lookup.
template <class T>
constexpr Entry screen() {
    return {T::kName, &T::createScene};
}

// In the order the screens come in a game, the popup where it shows.
constexpr Entry kScreens[] = {
    screen<MainMenuScene>(),
    screen<MainPlayScene>(),
    screen<LevelScene>(),
    screen<FirstScreen>(),
    screen<QuickRunFirstScreen>(),
    screen<GamePlayScene>(),
    screen<ClassicPlay>(),
    screen<CasualPlay>(),
    {PopupLayer::kName, &playFieldWithPopup},
    screen<GameOverPanel>(),
    screen<ScoresMainPlay>(),
    screen<LeaderBoardMainPlay>(),
    screen<LeaderboardPanel>(),
    screen<ShowAd>(),
};

}  // namespace

SceneRegistry::Factory SceneRegistry::find(std::string_view name) {
    for (const Entry& e : kScreens)
        if (e.name == name) return e.factory;
    return nullptr;
}

std::vector<std::string_view> SceneRegistry::names() {
    std::vector<std::string_view> out;
    for (const Entry& e : kScreens) out.push_back(e.name);
    return out;
}

std::string SceneRegistry::unknown(std::string_view name) {
    std::string known;
    for (const Entry& e : kScreens) {
        // Still empty only before the first name, so the separator falls between names and not at
        // either end.
        if (!known.empty()) known += ", ";
        known += e.name;
    }
    return "unknown scene '" + std::string(name) + "' (one of " + known + ")";
}
