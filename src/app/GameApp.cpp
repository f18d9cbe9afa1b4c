#include "app/GameApp.h"

#include "app/ResourceFolders.h"
#include "app/Screen.h"
#include "engine/AppInfo.h"
#include "engine/Director.h"
#include "engine/Geometry.h"
#include "engine/Log.h"
#include "engine/Resources.h"
#include "engine/View.h"

namespace {

using ResourceFolders::largeResource;
using ResourceFolders::mediumResource;
constexpr engine::Size designSize{480, 320};

std::string& givenFolder() {
    static std::string folder;
    return folder;
}

}  // namespace

void GameApp::usePictureFolder(std::string folder) { givenFolder() = std::move(folder); }

void GameApp::introduce() { engine::setAppInfo({"huemunch", designSize}); }

GameApp::GameApp(FirstScene firstScene) : firstScene_(firstScene) {}
GameApp::~GameApp() = default;

bool GameApp::didFinishLaunching() {
    auto& director = engine::Director::instance();
    engine::View* view = director.view();
    if (!view) {
        director.setView(engine::View::create("My Game"));
        view = director.view();
    }

    director.setDisplayStats(false);

    view->setDesignResolutionSize(designSize.width, designSize.height,
                                  engine::ResolutionPolicy::NoBorder);

    const engine::Size frameSize = view->frameSize();

    const ResourceFolders::ResourceSet* chosen = ResourceFolders::named(givenFolder());
    if (!chosen) chosen = &ResourceFolders::forFrameHeight(frameSize.height);
    const char* diagnostic = chosen == &largeResource ? "In HD2" : chosen == &mediumResource ? "In HD1" : "In sd";

    director.setContentScaleFactor(chosen->frameSize.height / designSize.height);

    engine::diagnosticLine(diagnostic);

    engine::Resources::instance().setSearchPaths({chosen->folder});

    director.runWithScene(firstScene_());
    return true;
}

// The engine runs exactly when the game is in the foreground and no
// level-complete popup is up. Both are looked at when the game comes back,
// not remembered from when it left, so no order of trips and taps can leave
// it paused for good or running behind a popup. The game is in the
// background exactly while the frame loop is stopped; nothing else stops it.
//
// A second trip to the background, or back, in a row is no transition and
// changes nothing.
void GameApp::didEnterBackground() {
    auto& director = engine::Director::instance();
    if (!director.isAnimating()) return;
    director.stopAnimation();
    director.pause();
}

void GameApp::willEnterForeground() {
    auto& director = engine::Director::instance();
    if (director.isAnimating()) return;
    director.startAnimation();
    if (!Screen::playIsKeptPaused()) director.resume();
}
