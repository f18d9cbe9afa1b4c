#pragma once
#include "engine/Application.h"

// The one application object: sets up the display and runs the first screen.
class GameApp : public engine::Application {
public:
    GameApp();
    ~GameApp() override;
    // Tells the engine the game's name (its messages and its store's folder)
    // and design size; done first thing, before any message can be said.
    static void introduce();

    bool didFinishLaunching() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
};
