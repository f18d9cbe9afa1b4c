#pragma once
// The game's screens by their declared names (Screen::name), so that a front
// end can open any of them first (--scene) and tools can name them as a
// snapshot does. Every screen is listed here once, by its type.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Scene.h"

class SceneRegistry {
public:
    using Factory = std::unique_ptr<engine::Scene> (*)();

    // The factory for a screen's name ("LevelScene"); null when unknown.
    // "PopupLayer" gives a Quick Run play field with its level-complete popup
    // up, since the popup never runs as a screen of its own.
    static Factory find(std::string_view name);
    // Every name find() knows, in a fixed order.
    static std::vector<std::string_view> names();
    // What a name find() doesn't know is told: "unknown scene 'NAME' (one
    // of ...)", every name listed.
    static std::string unknown(std::string_view name);
};
