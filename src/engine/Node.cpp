/*
 * Keeps the tree of nodes and passes lifecycle changes down it. attachChild links a child, and
 * enterTree runs through its subtree if the parent is running; removeChild goes the other way with
 * exitTree and stopTree, then hands the node to the director. World coordinates are worked out on
 * demand by walking up the parents. Actions and timers live in the director's lists, and the
 * methods here forward to them.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cstdio>

#include "engine/Action.h"
#include "engine/ActionManager.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"
#include "engine/TouchListener.h"

namespace engine {

namespace {
// Shared by all nodes and only counted up, so among siblings a larger number means a later
// insertion.
std::uint64_t gNextOrder = 0;
}

Node::Node() = default;

Node::~Node() {
    // Whatever still points at this node lets go of it; the entries
    // themselves are freed by the director between phases.
    if (auto* actions = ActionManager::current()) actions->stopAll(this);
    if (auto* timers = Scheduler::current()) timers->unscheduleAll(this);
    // Listeners are shared and may outlive the node, so their pointer back to it is cleared.
    for (auto& listener : touchListeners_) listener->setNode(nullptr);
}

std::unique_ptr<Node> Node::create() { return std::make_unique<Node>(); }

// --- tree -------------------------------------------------------------------

void Node::attachChild(std::unique_ptr<Node> child, int z) {
    if (!child) {
        logLine("addChild without a node; ignored");
        return;
    }
    Node* raw = child.get();
    raw->parent_ = this;
    raw->z_ = z;
    // upper_bound stops after the children of equal z: a new z of 1 among 0, 1, 1, 2 goes in at
    // index 3, just before the 2.
    const auto at = std::upper_bound(children_.begin(), children_.end(), z,
                                     [](int value, const Child& c) { return value < c.node->z_; });
    children_.insert(at, Child{std::move(child), gNextOrder++});
    // Done last, so that onEnter finds the child already linked to its parent and in the list.
    if (running_) raw->enterTree();
}

void Node::sortChildren() {
    std::stable_sort(children_.begin(), children_.end(), [](const Child& a, const Child& b) {
        if (a.node->z_ != b.node->z_) return a.node->z_ < b.node->z_;
        return a.order < b.order;
    });
}

void Node::setZ(int z) {
    if (z_ == z) return;
    z_ = z;
    // The insertion number stays as it was: if A was added before B, and A moves from z 0 to B's z
    // of 1, A is still drawn before B.
    if (parent_) parent_->sortChildren();
}

void Node::removeChild(Node* child, bool cleanup) {
    if (!child) return;
    const auto it = std::find_if(children_.begin(), children_.end(),
                                 [child](const Child& c) { return c.node.get() == child; });
    if (it == children_.end()) return;
    // Taken out of the list before exitTree, so call-backs on the way out don't find it among the
    // children. parent_ stays set until they are done, so they can still reach the parent and get
    // right world positions.
    std::unique_ptr<Node> owned = std::move(it->node);
    children_.erase(it);
    if (owned->running_) owned->exitTree();
    if (cleanup) owned->stopTree();
    owned->parent_ = nullptr;
    Director::instance().retireNode(std::move(owned));
}

void Node::removeFromParent(bool cleanup) {
    if (parent_) parent_->removeChild(this, cleanup);
}

void Node::removeAllChildren() {
    // children() is a copy, so removing doesn't disturb the loop. A child that an earlier onExit
    // already removed isn't found and is skipped.
    for (Node* child : children()) removeChild(child, true);
}

std::vector<Node*> Node::children() const {
    std::vector<Node*> out;
    out.reserve(children_.size());
    for (const Child& c : children_) out.push_back(c.node.get());
    return out;
}

Node* Node::childByTag(int tag) const {
    for (const Child& c : children_)
        if (c.node->tag_ == tag) return c.node.get();
    return nullptr;
}

// --- placement --------------------------------------------------------------

Vec2 Node::worldPosition() const {
    const Vec2 base = parent_ ? parent_->worldOrigin() : Vec2{};
    return base + position_;
}

// The anchor point moved back by the anchored share of the size: at (200, 100) with anchor (0.5,
// 0.5) and size 100 by 40, the origin is (150, 80).
Vec2 Node::worldOrigin() const {
    const Vec2 at = worldPosition();
    return {at.x - anchor_.x * contentSize_.width, at.y - anchor_.y * contentSize_.height};
}

Rect Node::worldRect() const { return {worldOrigin(), contentSize_}; }

Vec2 Node::toLocal(Vec2 world) const { return world - worldOrigin(); }

// --- actions ----------------------------------------------------------------

Action* Node::runAction(std::unique_ptr<Action> action) {
    if (!action) {
        logLine("runAction without an action; ignored");
        return nullptr;
    }
    Director::instance();  // the director owns the list of actions
    auto* actions = ActionManager::current();
    if (!actions) return nullptr;
    action->start(this);
    return actions->add(this, std::move(action));
}

void Node::stopAllActions() {
    if (auto* actions = ActionManager::current()) actions->stopAll(this);
}

std::size_t Node::runningActionCount() const { return actionEntries_.size(); }

// --- timers -----------------------------------------------------------------

void Node::schedule(const std::string& name, std::function<void(float)> fn, float interval) {
    Director::instance();
    if (auto* timers = Scheduler::current()) timers->schedule(this, name, std::move(fn), interval);
}

void Node::unschedule(const std::string& name) {
    if (auto* timers = Scheduler::current()) timers->unschedule(this, name);
}

void Node::unscheduleAll() {
    if (auto* timers = Scheduler::current()) timers->unscheduleAll(this);
}

bool Node::isScheduled(const std::string& name) const {
    const auto* timers = Scheduler::current();
    return timers && timers->find(this, name);
}

float Node::scheduledInterval(const std::string& name) const {
    const auto* timers = Scheduler::current();
    const TimerEntry* entry = timers ? timers->find(this, name) : nullptr;
    return entry ? entry->givenInterval : 0.0f;
}

// --- input ------------------------------------------------------------------

void Node::addTouchListener(std::shared_ptr<TouchListener> listener) {
    if (!listener) return;
    listener->setNode(this);
    touchListeners_.push_back(std::move(listener));
}

// --- lifecycle --------------------------------------------------------------

void Node::onEnter() {}
void Node::onExit() {}
void Node::draw(Renderer&, Vec2) {}

void Node::addPictures(std::vector<std::string>&) const {}

void Node::enterTree() {
    if (running_) return;
    // Set before onEnter, so a child added there enters at once through attachChild.
    running_ = true;
    // exitTree cleared these pointers, so a node that enters again has to restore them.
    for (auto& listener : touchListeners_) listener->setNode(this);
    onEnter();
    // Children that onEnter added have entered already; a child that an
    // earlier sibling removed is no longer ours.
    for (Node* child : children())
        if (child->parent_ == this && !child->running_) child->enterTree();
}

void Node::exitTree() {
    if (!running_) return;
    for (Node* child : children())
        if (child->parent_ == this) child->exitTree();
    // Runs while running_ is still true and the listeners still point here; both are undone
    // afterwards.
    onExit();
    running_ = false;
    for (auto& listener : touchListeners_) listener->setNode(nullptr);
}

// Doesn't look at running_, so actions and timers of a subtree outside the scene are stopped too.
void Node::stopTree() {
    stopAllActions();
    unscheduleAll();
    for (const Child& c : children_) c.node->stopTree();
}

}  // namespace engine
