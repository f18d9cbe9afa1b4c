#pragma once
// The director's list of running actions, in the order they were started.
//
// A call-back inside an action may stop that very action, remove its node or
// replace the whole scene; so an entry that ends is only marked dead while the
// actions are being stepped, and dead entries are freed by sweep() between
// phases, when no action is on the stack (EntryList).
#include <cstddef>
#include <memory>

#include "engine/EntryList.h"
#include "engine/Node.h"

namespace engine {

class Action;

struct ActionEntry {
    Node* node = nullptr;  // null once dead
    std::unique_ptr<Action> action;
    bool dead = false;
};

class ActionManager {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // The director's manager; null before the director exists and after it
    // is gone (nodes destroyed at process exit).
    static ActionManager* current();

    Action* add(Node* node, std::unique_ptr<Action> action);
    void stopAll(Node* node);
    // Steps every live action whose node is running. Actions started during
    // the pass begin with the next one.
    void update(double dt);
    void sweep();
    // Drops every entry (director reset); nodes still alive forget theirs.
    void clear();
    std::size_t size() const { return entries_.size(); }

private:
    void kill(ActionEntry& entry);

    EntryList<ActionEntry, &Node::actionEntries_> entries_;
};

}  // namespace engine
