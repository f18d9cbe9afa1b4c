#pragma once
// The scene graph.
//
// Ownership: a parent owns its children (std::unique_ptr). Code outside keeps
// plain pointers to nodes it must change later; they stay valid until the node
// is removed. A removed node is not destroyed at once: the director keeps it
// until the end of the current step, so removing a node from inside its own
// call-back (an action's call-back, a timer, a touch handler) is safe.
//
// Placement: a node's position is relative to its parent's lower-left corner
// and names the point of the node given by its anchor, in fractions of its
// content size. Scenes, layers, menus and plain nodes are anchored at their
// lower-left corner (0, 0); sprites, labels, buttons and progress bars at their
// centre (0.5, 0.5).
//
// Drawing order: a parent is drawn before its children; children are drawn in
// z-order, and in insertion order among equal z. Touch priority is the reverse:
// what is drawn later is asked first.
//
// Lifecycle, fixed order: when a subtree joins the running scene, onEnter() is
// called top-down (a parent before its children); when it leaves, onExit() is
// called children first. Overrides must call the base.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

class Action;
class Renderer;
class TouchListener;
class ActionManager;
class Scheduler;
struct ActionEntry;
struct TimerEntry;

enum class NodeKind { Node, Scene, Layer, Sprite, Label, Menu, Button, Progress };

class Node {
public:
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::unique_ptr<Node> create();

    virtual NodeKind kind() const { return NodeKind::Node; }

    // --- tree -------------------------------------------------------------
    // Adds a child and returns it as a plain pointer. If this node is part of
    // the running scene, the child's subtree enters at once.
    template <class T>
    T* addChild(std::unique_ptr<T> child, int z = 0) {
        T* raw = child.get();
        attachChild(std::unique_ptr<Node>(std::move(child)), z);
        return raw;
    }
    // Detaches the child (onExit runs if it was running). With cleanup its
    // actions and timers, and those of its subtree, are stopped. The node is
    // destroyed at the end of the current step, never under its own call-back.
    void removeChild(Node* child, bool cleanup = true);
    void removeFromParent(bool cleanup = true);
    void removeAllChildren();
    Node* parent() const { return parent_; }
    // Children in drawing order (z, then insertion order).
    std::vector<Node*> children() const;
    std::size_t childCount() const { return children_.size(); }
    Node* childByTag(int tag) const;

    // --- properties ---------------------------------------------------------
    void setPosition(Vec2 p) { position_ = p; }
    void setPosition(float x, float y) { position_ = {x, y}; }
    Vec2 position() const { return position_; }
    void setContentSize(Size s) { contentSize_ = s; }
    Size contentSize() const { return contentSize_; }
    void setAnchor(Vec2 a) { anchor_ = a; }
    Vec2 anchor() const { return anchor_; }
    void setTag(int tag) { tag_ = tag; }
    int tag() const { return tag_; }  // -1 until set
    void setVisible(bool v) { visible_ = v; }
    bool isVisible() const { return visible_; }
    int z() const { return z_; }
    void setZ(int z);
    bool isRunning() const { return running_; }

    // Lower-left corner of the node in window (design) coordinates.
    Vec2 worldOrigin() const;
    // The anchor point in window coordinates (the node's centre for sprites).
    Vec2 worldPosition() const;
    // The node's rectangle in window coordinates.
    Rect worldRect() const;
    // Window coordinates to this node's own coordinates (origin lower-left).
    Vec2 toLocal(Vec2 world) const;

    // --- actions ------------------------------------------------------------
    // Starts an action on this node; it is stepped by the director while the
    // node is in the running scene and the director is not paused.
    Action* runAction(std::unique_ptr<Action> action);
    void stopAllActions();
    std::size_t runningActionCount() const;

    // --- timers ---------------------------------------------------------------
    // A repeating timer named `name`: calls fn(elapsed) every `interval`
    // seconds of running (unpaused) time, keeping the overshoot so it never
    // drifts. Scheduling a name that is already running only changes its
    // interval. Timers end with the node (removal with cleanup, or
    // destruction). Timers of all nodes fire in the order they were started.
    void schedule(const std::string& name, std::function<void(float)> fn, float interval);
    void unschedule(const std::string& name);
    void unscheduleAll();
    bool isScheduled(const std::string& name) const;
    float scheduledInterval(const std::string& name) const;  // 0 when not scheduled

    // --- input --------------------------------------------------------------
    // Attaches a touch listener at this node's place in the scene graph.
    void addTouchListener(std::shared_ptr<TouchListener> listener);
    const std::vector<std::shared_ptr<TouchListener>>& touchListeners() const {
        return touchListeners_;
    }

    // --- lifecycle and drawing -------------------------------------------------
    virtual void onEnter();
    virtual void onExit();
    // Draws this node only (not its children) with its lower-left corner at
    // `origin` in window coordinates. Plain nodes draw nothing.
    virtual void draw(Renderer& renderer, Vec2 origin);
    // Adds the names of the pictures this node draws (not its children's), so
    // that a frame loop can tell whether all of a screen's pictures are there.
    virtual void addPictures(std::vector<std::string>& names) const;

    // Used by the director and the scene; not for game code.
    void enterTree();
    void exitTree();
    void stopTree();  // actions and timers of this subtree

private:
    friend class ActionManager;
    friend class Scheduler;

    void attachChild(std::unique_ptr<Node> child, int z);
    void sortChildren();

    struct Child {
        std::unique_ptr<Node> node;
        std::uint64_t order;  // insertion order, breaks ties of equal z
    };

    Node* parent_ = nullptr;
    std::vector<Child> children_;  // kept in drawing order
    std::vector<std::shared_ptr<TouchListener>> touchListeners_;
    // Live entries of the director's action and timer lists for this node.
    std::vector<ActionEntry*> actionEntries_;
    std::vector<TimerEntry*> timerEntries_;
    Vec2 position_;
    Size contentSize_;
    Vec2 anchor_;
    int tag_ = -1;
    int z_ = 0;
    bool visible_ = true;
    bool running_ = false;
};

}  // namespace engine
