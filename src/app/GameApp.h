#pragma once
#include <string>

#include "engine/Application.h"

// The one application object: sets up the display and runs the first screen.
class GameApp : public engine::Application {
public:
    GameApp();
    ~GameApp() override;
    // Tells the engine the game's name (its messages and its store's folder)
    // and design size; done first thing, before any message can be said.
    static void introduce();
    // The picture folder a front end has and start-up is to take whatever
    // the frame: the web page's, when it could load only that one (offline).
    // "" (or a name of no folder): start-up's own rule.
    static void usePictureFolder(std::string folder);

    bool didFinishLaunching() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
};
