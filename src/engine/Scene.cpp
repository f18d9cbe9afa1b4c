/*
 * Reads the director's window size once, at construction, so create the scene afterwards.
 */
#include "engine/Scene.h"

#include "engine/Director.h"

namespace engine {

Scene::Scene() {
    setAnchor({0, 0});
    setContentSize(Director::instance().winSize());
}

std::unique_ptr<Scene> Scene::create() { return std::make_unique<Scene>(); }

}  // namespace engine
