/*
 * Steps running actions and ends finished or stopped ones through kill(), which also sets the
 * action's stopped flag; sweep() frees the dead ones between passes.
 */
#include "engine/ActionManager.h"

#include "engine/Action.h"
#include "engine/Node.h"

namespace engine {

namespace {
ActionManager* gCurrent = nullptr;
}

ActionManager::ActionManager() { gCurrent = this; }

ActionManager::~ActionManager() {
    clear();
    if (gCurrent == this) gCurrent = nullptr;
}

ActionManager* ActionManager::current() { return gCurrent; }

Action* ActionManager::add(Node* node, std::unique_ptr<Action> action) {
    auto entry = std::make_unique<ActionEntry>();
    entry->action = std::move(action);
    return entries_.add(node, std::move(entry)).action.get();
}

void ActionManager::kill(ActionEntry& entry) {
    if (entries_.kill(entry)) entry.action->stopped_ = true;
}

void ActionManager::stopAll(Node* node) {
    // takeAll() has already emptied the node's own list, so kill() erases nothing from the vector
    // walked here.
    for (ActionEntry* entry : entries_.takeAll(node)) kill(*entry);
}

void ActionManager::update(double dt) {
    entries_.pass([&](ActionEntry& entry) {
        entry.action->step(dt);
        // A call-back inside step() may have killed this entry already.
        if (!entry.dead && entry.action->isDone()) kill(entry);
    });
}

void ActionManager::sweep() { entries_.sweep(); }

void ActionManager::clear() { entries_.clear(); }

}  // namespace engine
