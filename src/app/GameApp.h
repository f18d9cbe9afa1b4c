#pragma once
#include <memory>
#include <string>

#include "engine/Application.h"
#include "engine/Scene.h"

// The one application object: sets up the display and runs the first screen.
class GameApp : public engine::Application {
public:
    // What builds the first screen (the main menu): the front end that makes
    // the application says, as the screens lie above the application.
    using FirstScene = std::unique_ptr<engine::Scene> (*)();
    explicit GameApp(FirstScene firstScene);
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

private:
    FirstScene firstScene_;
};
