#pragma once
// A layer covers the window and is the base of every screen. Screens derive
// from it, override init() (their build step, run once by create()) and the
// input handlers they need.
#include <memory>
#include <string_view>

#include "engine/Node.h"
#include "engine/TouchListener.h"

namespace engine {

class Layer : public Node {
public:
    Layer();
    NodeKind kind() const override { return NodeKind::Layer; }

    // The name the layer goes by outside the code (a snapshot's "class"): a
    // layer of the game declares its own; a plain layer is "engine::Layer".
    virtual std::string_view name() const { return "engine::Layer"; }

    // Allocates a T, runs its build step; returns null if the build fails.
    template <class T>
    static std::unique_ptr<T> create() {
        auto layer = std::make_unique<T>();
        if (!layer->init()) return nullptr;
        return layer;
    }

    // The build step. The base sets the window size as content size and
    // returns true.
    virtual bool init();

    // Touch handlers, used by listenForTouches().
    virtual bool onTouchBegan(const Touch& touch);
    virtual void onTouchMoved(const Touch& touch);
    virtual void onTouchEnded(const Touch& touch);
    virtual void onTouchCancelled(const Touch& touch);

    // Makes a one-touch listener bound to the handlers above and attaches it
    // at this layer's place in the scene graph. `withCancel` binds the
    // cancelled handler too.
    std::shared_ptr<TouchListener> listenForTouches(bool swallow, bool withCancel = false);

    // Key events: while enabled and part of the running scene, the layer's
    // onKeyReleased gets every released key (engine::KeyCode numbers).
    void setKeyboardEnabled(bool enabled) { keyboardEnabled_ = enabled; }
    bool isKeyboardEnabled() const { return keyboardEnabled_; }
    virtual void onKeyReleased(int keyCode);

private:
    bool keyboardEnabled_ = false;
};

}  // namespace engine
