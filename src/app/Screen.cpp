#include "app/Screen.h"

#include <vector>

#include "app/BackKey.h"
#include "engine/Director.h"

bool Screen::init() {
    if (!engine::Layer::init()) return false;
    setKeyboardEnabled(true);
    return true;
}

void Screen::onKeyReleased(int keyCode) { applyBackKeyRule(keyCode); }

bool Screen::keysPlayNow() {
    engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return false;
    bool plays = false;
    std::vector<engine::Node*> open = scene->children();
    while (!open.empty()) {
        engine::Node* node = open.back();
        open.pop_back();
        if (const auto* screen = dynamic_cast<const Screen*>(node); screen && node->isRunning()) {
            if (screen->keepsPlayPaused()) return false;
            plays = plays || screen->playsWithKeys();
        }
        const std::vector<engine::Node*> children = node->children();
        open.insert(open.end(), children.begin(), children.end());
    }
    return plays;
}
