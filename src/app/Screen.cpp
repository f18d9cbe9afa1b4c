/*
 * Gives screens their shared start and answers, for the whole running scene, whether play is held
 * and whether keys play. The build step records the visible area; a repeating check compares the
 * current one with it, then places the screen again or replaces its scene. The two scene-wide
 * questions walk the node tree afresh on each call, so no list of screens has to be kept up to
 * date.
 */
#include "app/Screen.h"

#include <vector>

#include "app/BackKey.h"
#include "engine/Director.h"

bool Screen::init() {
    if (!engine::Layer::init()) return false;
    setKeyboardEnabled(true);
    if (builtAfreshBy() || placesItselfAgain()) {
        const engine::Director& director = engine::Director::instance();
        shapedFor_ = director.visibleSize();
        shapedAt_ = director.visibleOrigin();
        schedule(
            "reshaped",
            [this](float) {
                engine::Director& director = engine::Director::instance();
                if (director.visibleSize() == shapedFor_ && director.visibleOrigin() == shapedAt_) return;
                // Recorded before the checks below, so a new shape is acted on once: with a scene
                // pending, or a factory that returns null, nothing more happens until the area
                // changes again.
                shapedFor_ = director.visibleSize();
                shapedAt_ = director.visibleOrigin();
                // A screen the player is already leaving goes where they asked.
                if (director.hasPendingScene()) return;
                if (!builtAfreshBy())
                    placeForShape();
                else if (auto scene = builtAfreshBy()())
                    director.replaceScene(std::move(scene));
            },
            0.1f);
    }
    return true;
}

void Screen::onKeyReleased(int keyCode) { applyBackKeyRule(keyCode); }

std::unique_ptr<engine::Sprite> Screen::makeBackground(engine::Size win) {
    auto background = engine::Sprite::create("pBackground.png");
    background->setPosition(win.width / 2, win.height / 2);
    background->setBackdrop(true, kBackdrop, kBackdropScale);
    return background;
}

namespace {

// Every screen running in the running scene, at any depth.
std::vector<const Screen*> runningScreens() {
    std::vector<const Screen*> screens;
    engine::Scene* scene = engine::Director::instance().runningScene();
    if (!scene) return screens;
    // Nodes still to visit, taken from the back; the scene itself isn't tested, and a node that
    // isn't running still has its children looked at.
    std::vector<engine::Node*> open = scene->children();
    while (!open.empty()) {
        engine::Node* node = open.back();
        open.pop_back();
        if (const auto* screen = dynamic_cast<const Screen*>(node); screen && node->isRunning())
            screens.push_back(screen);
        const std::vector<engine::Node*> children = node->children();
        open.insert(open.end(), children.begin(), children.end());
    }
    return screens;
}

}  // namespace

bool Screen::playIsKeptPaused() {
    for (const Screen* screen : runningScreens())
        if (screen->keepsPlayPaused()) return true;
    return false;
}

bool Screen::keysPlayNow() {
    bool plays = false;
    for (const Screen* screen : runningScreens()) {
        // One pausing screen settles it, even if a play field was found before it, so the order of
        // the walk doesn't matter.
        if (screen->keepsPlayPaused()) return false;
        plays = plays || screen->playsWithKeys();
    }
    return plays;
}
