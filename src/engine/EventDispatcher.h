#pragma once
// Delivers touches and released keys to the running scene.
//
// A touch that begins is offered to the listeners in touch priority, the
// reverse of drawing order, skipping invisible subtrees; the listeners that
// claim it get its moves and its end, in the order they claimed it.
#include <map>
#include <memory>
#include <vector>

#include "engine/Director.h"
#include "engine/Geometry.h"

namespace engine {

class Node;
class TouchListener;

class EventDispatcher {
public:
    void dispatchTouch(Node* scene, TouchPhase phase, int id, Vec2 location);
    void dispatchKey(Node* scene, int keyCode);
    // Cancels every touch that is down, where it was last seen.
    void cancelAll();
    // Forgets every touch that is down.
    void clear() { touches_.clear(); }

private:
    struct Claim {
        Vec2 start;
        Vec2 last;
        std::vector<std::shared_ptr<TouchListener>> listeners;
    };
    void began(Node* scene, int id, Vec2 location);
    void follow(TouchPhase phase, int id, Vec2 location);
    std::map<int, Claim> touches_;
};

}  // namespace engine
