#pragma once
// One-touch listeners. A listener is attached to a node (Node::addTouchListener)
// and is asked in the node's touch priority: front-most (drawn last) first.
//
// A touch that begins is offered to each listener in turn; a listener claims it
// by returning true from onTouchBegan. The touch's moves and its end (or
// cancel) go to every listener that claimed it. A claiming listener that
// swallows stops the offer: listeners behind it never see the touch.
// Several touches may be down at once, each with its own id.
#include <functional>
#include <memory>

#include "engine/Geometry.h"

namespace engine {

class Node;

struct Touch {
    int id = 0;
    Vec2 location;       // window (design) coordinates, origin lower-left
    Vec2 startLocation;  // where the touch began
};

class TouchListener {
public:
    static std::shared_ptr<TouchListener> create(bool swallowTouches = false) {
        auto l = std::make_shared<TouchListener>();
        l->swallowTouches = swallowTouches;
        return l;
    }

    std::function<bool(const Touch&)> onTouchBegan;
    std::function<void(const Touch&)> onTouchMoved;
    std::function<void(const Touch&)> onTouchEnded;
    std::function<void(const Touch&)> onTouchCancelled;
    bool swallowTouches = false;
    bool enabled = true;

    // The node the listener is attached to; null once the node has gone.
    Node* node() const { return node_; }
    void setNode(Node* n) { node_ = n; }

private:
    Node* node_ = nullptr;
};

}  // namespace engine
