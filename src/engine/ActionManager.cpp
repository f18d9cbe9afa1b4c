#include "engine/ActionManager.h"

#include <algorithm>

#include "engine/Action.h"
#include "engine/Node.h"
#include "engine/ScopedFlag.h"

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
    entry->node = node;
    entry->action = std::move(action);
    Action* raw = entry->action.get();
    node->actionEntries_.push_back(entry.get());
    entries_.push_back(std::move(entry));
    return raw;
}

void ActionManager::kill(ActionEntry& entry) {
    if (entry.dead) return;
    entry.dead = true;
    entry.action->stopped_ = true;
    if (entry.node) {
        auto& mine = entry.node->actionEntries_;
        mine.erase(std::remove(mine.begin(), mine.end(), &entry), mine.end());
        entry.node = nullptr;
    }
}

void ActionManager::stopAll(Node* node) {
    auto mine = std::move(node->actionEntries_);
    node->actionEntries_.clear();
    for (ActionEntry* entry : mine) {
        entry->node = nullptr;
        kill(*entry);
    }
}

void ActionManager::update(double dt) {
    const ScopedFlag updating(updating_);
    // Entries are reached by index: call-backs may start actions, which
    // grows the list, and those wait for the next pass.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        ActionEntry& entry = *entries_[i];
        if (entry.dead || !entry.node->isRunning()) continue;
        entry.action->step(dt);
        if (!entry.dead && entry.action->isDone()) kill(entry);
    }
}

void ActionManager::sweep() {
    if (updating_) return;
    std::erase_if(entries_, [](const std::unique_ptr<ActionEntry>& e) { return e->dead; });
}

void ActionManager::clear() {
    for (auto& entry : entries_)
        if (entry->node) entry->node->actionEntries_.clear();
    entries_.clear();
}

}  // namespace engine
