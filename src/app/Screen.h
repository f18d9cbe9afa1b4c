#pragma once
// Every screen of the game is a Screen: the menus and panels, the three play
// fields and the level-complete popup. Each declares the one name it is known
// by outside the code (`kName`, beside its factory): the command line's
// --scene and the snapshots use it, so renaming a class changes neither.
//
// The build step starts here, and turns the layer's key events on, so that
// every screen answers a released key with the Back-key rule, in this one
// handler.
#include <memory>
#include <string_view>

#include "engine/Geometry.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

class Screen : public engine::Layer {
public:
    // Beside the frame of a screen wider than 16:9 or taller than 9:16, every
    // screen's background gives way to this: its sky, hills and ground
    // carried on past its edges, without its lollipops, canes and moon, so
    // that nothing shows twice. Made at half the density of the other
    // pictures (720 x 480 units, the background's 480 x 320 in its middle),
    // so it is drawn at twice its content size.
    static constexpr const char* kBackdrop = "pBackdrop.png";
    static constexpr float kBackdropScale = 2;

    // "pBackground.png" centred on the window, unscaled, marked as the
    // screen's backdrop (kBackdrop fills the sides of wider or taller
    // screens); not yet added. The menus, panels and play fields all stand
    // on it.
    static std::unique_ptr<engine::Sprite> makeBackground(engine::Size win);

    // The screen's declared name ("LevelScene"), its kName: every screen
    // declares one.
    std::string_view name() const override = 0;

    // Whether play stays paused while this screen is up (the level-complete
    // popup over its play field): coming back from the background must not
    // resume the engine then.
    virtual bool keepsPlayPaused() const { return false; }
    // Whether a screen running in the running scene keeps play paused.
    static bool playIsKeptPaused();

    // Whether a held playing key stands for a finger on this screen: only
    // the play fields say so. Elsewhere keys other than Back do nothing, so a
    // held key must neither press a button nor touch a menu's background.
    virtual bool playsWithKeys() const { return false; }

    // Whether held keys play on the running scene now: a screen there plays
    // with keys and no popup is up over it (its buttons are for the finger).
    static bool keysPlayNow();

    // Back or Backspace ends the game; any other key does nothing.
    void onKeyReleased(int keyCode) final;

    // A new scene holding one freshly built T; null when T's build fails, so
    // that the director keeps the running screen.
    template <class T>
    static std::unique_ptr<engine::Scene> sceneWith() {
        auto scene = engine::Scene::create();
        auto layer = engine::Layer::create<T>();
        if (!layer) return nullptr;
        scene->addChild(std::move(layer));
        return scene;
    }

protected:
    // The start of every screen's build step: the layer's, then key events on,
    // and for a screen built afresh on a new shape, the watch for one.
    bool init() override;

    // What builds a new scene of this screen, for a screen that holds nothing
    // but its layout: when the phone is turned or the window resized into
    // another visible area, it is built again, as it would have opened there
    // (its columns and grid are placed from the visible area when built).
    // Null for the play fields and the popup, whose game goes on as it is,
    // and for the board, which lays itself out anew.
    using Factory = std::unique_ptr<engine::Scene> (*)();
    virtual Factory builtAfreshBy() const { return nullptr; }

    // A screen whose game must go on (the play fields) can't be built again:
    // it says so here, and places what it shows again for the new visible
    // area in placeForShape(). Nothing of the game may depend on those
    // places, so that a recording that turns the phone replays the same.
    virtual bool placesItselfAgain() const { return false; }
    virtual void placeForShape() {}

private:
    engine::Size shapedFor_;
    engine::Vec2 shapedAt_;
};
