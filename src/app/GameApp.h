#pragma once
#include "engine/Application.h"

// The one application object: sets up the display and runs the first screen.
class GameApp : public engine::Application {
public:
    GameApp();
    ~GameApp() override;
    bool didFinishLaunching() override;
    void didEnterBackground() override;
    void willEnterForeground() override;
};
