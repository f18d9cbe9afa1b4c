#include "engine/Application.h"

namespace engine {

namespace {
Application* gInstance = nullptr;
}

// The newest application is the one: tests build one after another.
Application::Application() { gInstance = this; }

Application::~Application() {
    if (gInstance == this) gInstance = nullptr;
}

Application* Application::instance() { return gInstance; }

}  // namespace engine
