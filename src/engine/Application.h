#pragma once
// The application object: the engine calls it when the application has
// started, goes to the background and comes back. Exactly one exists.
namespace engine {

class Application {
public:
    Application();
    virtual ~Application();
    static Application* instance();

    virtual bool didFinishLaunching() = 0;
    virtual void didEnterBackground() = 0;
    virtual void willEnterForeground() = 0;
};

}  // namespace engine
