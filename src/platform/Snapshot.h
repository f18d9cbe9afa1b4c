#pragma once
// What is on screen, as one line of JSON: time, the running screen, the
// display terms, the game state, the stored keys and the whole node tree in
// drawing order. The format is a fixed interface that tools outside the code
// read; fields are only ever added.
//
//   {"time", "step", "scene", "paused",
//    "view": {"frame", "window", "visible", "origin", "scale", "contentScale", "folder",
//             "screen"},
//    "state": {"mode", "level", "localScore", "classicLocalScore", "casualLocalScore"},
//    "store": {"high_score", "classic_high_score", "casual_high_score", "level_explored"},
//    "settings": {"sound_off"},
//    "sounds": [the names of the sounds started since the last snapshot, oldest first],
//    "root": node,
//    "lastGame": null or {"mode", "score", "startLevel"} of the last game finished}
//
// A node: {"kind", "class" (layers), "picture" (sprites, buttons, progress),
// "tag", "x", "y", "wx", "wy", "width", "height", "z", "visible",
// "text", "font", "size", "color" (labels), "enabled" (buttons),
// "percent" (progress), "children"}.
#include <string>
#include <string_view>

namespace engine {
class Node;
}

class Snapshot {
public:
    // The running game, one line without the line end. Takes the sounds
    // logged so far, so the next snapshot lists only newer ones.
    static std::string capture();
    // One node and its subtree.
    static std::string describeNode(const engine::Node& node);
    // The name a layer declares (engine::Layer::name): a screen's kName
    // ("MainMenuScene"), "GameState", "engine::Layer" for a plain layer; ""
    // for a node that isn't a layer.
    static std::string className(const engine::Node& node);
    // The class name of the running scene's screen (its first layer); "" when
    // nothing runs.
    static std::string runningScreen();
    // The last game finished as JSON: null before the first.
    static std::string lastGame();
    // A JSON string literal, quotes included.
    static std::string quote(std::string_view text);
    // A number as JSON: up to six significant digits, never locale-dependent;
    // null for infinities and NaN.
    static std::string number(double value);
};
