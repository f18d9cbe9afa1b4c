#include "app/GameApp.h"

#include <cstdio>

#include "engine/AppInfo.h"
#include "engine/Director.h"
#include "engine/Geometry.h"
#include "engine/Resources.h"
#include "engine/View.h"
#include "screens/MainMenuScene.h"

namespace {

// A set of pictures and the screen it was drawn for.
struct ResourceSet {
    engine::Size frameSize;
    char folder[100];
};

// Only the heights choose; the widths say which screen the art was made on.
constexpr ResourceSet smallResource{{320, 480}, "sd"};
constexpr ResourceSet mediumResource{{768, 1024}, "hd1"};
constexpr ResourceSet largeResource{{1536, 2048}, "hd2"};
constexpr engine::Size designSize{480, 320};

// Whether the trip to the background paused a running game. A game already
// paused (the level-complete popup) must come back paused, or play would go
// on behind the popup.
bool inBackground = false;
bool resumeOnReturn = false;

}  // namespace

void GameApp::introduce() { engine::setAppInfo({"huemunch", designSize}); }

GameApp::GameApp() = default;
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

    const ResourceSet* chosen = &smallResource;
    const char* diagnostic = "In sd";
    if (frameSize.height > mediumResource.frameSize.height) {
        chosen = &largeResource;
        diagnostic = "In HD2";
    } else if (frameSize.height > smallResource.frameSize.height) {
        chosen = &mediumResource;
        diagnostic = "In HD1";
    }

    director.setContentScaleFactor(chosen->frameSize.height / designSize.height);

    std::printf("%s\n", diagnostic);
    std::fflush(stdout);

    engine::Resources::instance().setSearchPaths({chosen->folder});

    director.runWithScene(MainMenuScene::createScene());
    return true;
}

void GameApp::didEnterBackground() {
    auto& director = engine::Director::instance();
    // A second call before coming back must not take our own pause for the
    // game's.
    if (!inBackground) {
        resumeOnReturn = !director.isPaused();
        inBackground = true;
    }
    director.stopAnimation();
    director.pause();
}

void GameApp::willEnterForeground() {
    auto& director = engine::Director::instance();
    director.startAnimation();
    if (inBackground && resumeOnReturn) director.resume();
    inBackground = false;
    resumeOnReturn = false;
}
