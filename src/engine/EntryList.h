#pragma once
// The lifecycle that running actions and timers share. The director keeps
// every entry in the order it was started, and each node keeps pointers to
// its own (the member `Mine` of Node), so that a node can stop them all when
// it goes.
//
// A call-back inside a pass may end any entry, its own included, remove its
// node or replace the whole scene. So an entry that ends is only marked dead,
// and let go by its node, while a pass runs; dead entries are freed by
// sweep(), between phases, when no pass is on the stack. An Entry has a
// `Node* node` (null once dead) and a `bool dead`.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/Node.h"
#include "engine/ScopedFlag.h"

namespace engine {

template <class Entry, std::vector<Entry*> Node::*Mine>
class EntryList {
public:
    EntryList() = default;
    ~EntryList() { clear(); }
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;

    Entry& add(Node* node, std::unique_ptr<Entry> entry) {
        entry->node = node;
        (node->*Mine).push_back(entry.get());
        entries_.push_back(std::move(entry));
        return *entries_.back();
    }

    // Marks the entry dead and takes it off its node. False when it was dead
    // already.
    bool kill(Entry& entry) {
        if (entry.dead) return false;
        entry.dead = true;
        if (entry.node) {
            std::erase(entry.node->*Mine, &entry);
            entry.node = nullptr;
        }
        return true;
    }

    // Takes every entry off the node, for the caller to kill.
    std::vector<Entry*> takeAll(Node* node) {
        std::vector<Entry*> mine = std::move(node->*Mine);
        (node->*Mine).clear();
        for (Entry* entry : mine) entry->node = nullptr;
        return mine;
    }

    // Calls step(entry) for each entry started before the pass that is alive
    // and whose node is running. Entries are reached by index: call-backs may
    // start new ones, which grows the list, and those wait for the next pass.
    template <class Step>
    void pass(Step&& step) {
        const ScopedFlag updating(updating_);
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count; ++i) {
            Entry& entry = *entries_[i];
            if (entry.dead || !entry.node->isRunning()) continue;
            step(entry);
        }
    }

    void sweep() {
        if (updating_) return;
        std::erase_if(entries_, [](const std::unique_ptr<Entry>& e) { return e->dead; });
    }

    // Drops every entry; nodes still alive forget theirs.
    void clear() {
        for (auto& entry : entries_)
            if (entry->node) (entry->node->*Mine).clear();
        entries_.clear();
    }

    std::size_t size() const { return entries_.size(); }

private:
    std::vector<std::unique_ptr<Entry>> entries_;
    bool updating_ = false;
};

}  // namespace engine
