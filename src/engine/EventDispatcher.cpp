#include "engine/EventDispatcher.h"

#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/TouchListener.h"

namespace engine {

namespace {

// Touch priority: children in reverse drawing order before their parent, so
// that what is drawn last is asked first. Invisible subtrees are skipped.
void collectListeners(Node* node, std::vector<std::shared_ptr<TouchListener>>& out) {
    if (!node->isVisible()) return;
    const std::vector<Node*> children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) collectListeners(*it, out);
    for (const auto& listener : node->touchListeners()) out.push_back(listener);
}

void collectKeyLayers(Node* node, std::vector<Layer*>& out) {
    if (auto* layer = dynamic_cast<Layer*>(node)) out.push_back(layer);
    for (Node* child : node->children()) collectKeyLayers(child, out);
}

bool alive(const TouchListener& listener) {
    return listener.node() && listener.node()->isRunning();
}

}  // namespace

void EventDispatcher::began(Node* scene, int id, Vec2 location) {
    // A touch that begins again without having ended starts afresh; the
    // listeners of the old one hear that it is gone (a menu would otherwise
    // keep its button pressed and take no other touch).
    if (const auto old = touches_.find(id); old != touches_.end())
        follow(TouchPhase::Cancelled, id, old->second.last);
    std::vector<std::shared_ptr<TouchListener>> offered;
    collectListeners(scene, offered);
    Claim claim{location, location, {}};
    const Touch touch{id, location, location};
    for (const auto& listener : offered) {
        // An earlier handler may have removed this listener's node.
        if (!listener->enabled || !listener->onTouchBegan || !alive(*listener)) continue;
        if (!listener->onTouchBegan(touch)) continue;
        claim.listeners.push_back(listener);
        if (listener->swallowTouches) break;
    }
    if (!claim.listeners.empty()) touches_[id] = std::move(claim);
}

void EventDispatcher::dispatchTouch(Node* scene, TouchPhase phase, int id, Vec2 location) {
    if (phase == TouchPhase::Began) {
        if (scene) began(scene, id, location);
        return;
    }
    follow(phase, id, location);
}

void EventDispatcher::cancelAll() {
    std::vector<std::pair<int, Vec2>> down;
    for (const auto& [id, claim] : touches_) down.emplace_back(id, claim.last);
    for (const auto& [id, last] : down) follow(TouchPhase::Cancelled, id, last);
}

// A move, an end or a cancel of a touch that is down.
void EventDispatcher::follow(TouchPhase phase, int id, Vec2 location) {
    const auto it = touches_.find(id);
    if (it == touches_.end()) return;
    if (phase == TouchPhase::Moved) it->second.last = location;
    // Copied (and, for an end, forgotten) before any handler runs: handlers
    // may add listeners, remove nodes or end the scene.
    const Claim claim = it->second;
    if (phase != TouchPhase::Moved) touches_.erase(it);
    const Touch touch{id, location, claim.start};
    for (const auto& listener : claim.listeners) {
        if (!listener->enabled || !alive(*listener)) continue;
        switch (phase) {
            case TouchPhase::Moved:
                if (listener->onTouchMoved) listener->onTouchMoved(touch);
                break;
            case TouchPhase::Ended:
                if (listener->onTouchEnded) listener->onTouchEnded(touch);
                break;
            case TouchPhase::Cancelled:
                if (listener->onTouchCancelled) listener->onTouchCancelled(touch);
                break;
            case TouchPhase::Began:
                break;
        }
    }
    // Listeners whose node has gone keep no claim on later moves.
    if (phase == TouchPhase::Moved) {
        const auto still = touches_.find(id);
        if (still != touches_.end()) {
            std::erase_if(still->second.listeners,
                          [](const std::shared_ptr<TouchListener>& l) { return !l->node(); });
            if (still->second.listeners.empty()) touches_.erase(still);
        }
    }
}

void EventDispatcher::dispatchKey(Node* scene, int keyCode) {
    if (!scene) return;
    std::vector<Layer*> layers;
    collectKeyLayers(scene, layers);
    for (Layer* layer : layers) {
        // A layer that an earlier handler removed is kept alive to the end of
        // the step but is no longer running.
        if (layer->isRunning() && layer->isKeyboardEnabled()) layer->onKeyReleased(keyCode);
    }
}

}  // namespace engine
