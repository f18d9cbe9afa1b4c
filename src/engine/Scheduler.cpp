#include "engine/Scheduler.h"

#include <algorithm>
#include <cstdio>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/ScopedFlag.h"
#include "engine/Seconds.h"

namespace engine {

namespace {
Scheduler* gCurrent = nullptr;
}

Scheduler::Scheduler() { gCurrent = this; }

Scheduler::~Scheduler() {
    clear();
    if (gCurrent == this) gCurrent = nullptr;
}

Scheduler* Scheduler::current() { return gCurrent; }

void Scheduler::schedule(Node* node, const std::string& name, std::function<void(float)> fn,
                         float interval) {
    if (!fn) {
        logLine("timer '%s' has no function; not started", name.c_str());
        return;
    }
    if (!(interval >= 0)) interval = 0;  // negative or NaN: every step
    if (TimerEntry* running = find(node, name)) {
        running->interval = decimalSeconds(interval);
        running->givenInterval = interval;
        return;
    }
    auto entry = std::make_unique<TimerEntry>();
    entry->node = node;
    entry->name = name;
    entry->fn = std::move(fn);
    entry->interval = decimalSeconds(interval);
    entry->givenInterval = interval;
    node->timerEntries_.push_back(entry.get());
    entries_.push_back(std::move(entry));
}

TimerEntry* Scheduler::find(const Node* node, const std::string& name) const {
    for (TimerEntry* entry : node->timerEntries_)
        if (entry->name == name) return entry;
    return nullptr;
}

void Scheduler::kill(TimerEntry& entry) {
    if (entry.dead) return;
    entry.dead = true;
    if (entry.node) {
        auto& mine = entry.node->timerEntries_;
        mine.erase(std::remove(mine.begin(), mine.end(), &entry), mine.end());
        entry.node = nullptr;
    }
}

void Scheduler::unschedule(Node* node, const std::string& name) {
    if (TimerEntry* entry = find(node, name)) kill(*entry);
}

void Scheduler::unscheduleAll(Node* node) {
    auto mine = std::move(node->timerEntries_);
    node->timerEntries_.clear();
    for (TimerEntry* entry : mine) {
        entry->node = nullptr;
        kill(*entry);
    }
}

void Scheduler::update(double dt) {
    const ScopedFlag updating(updating_);
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        TimerEntry& entry = *entries_[i];
        if (entry.dead || !entry.node->isRunning()) continue;
        entry.elapsed += dt;
        if (entry.interval <= 0) {
            entry.elapsed = 0;
            entry.fn(static_cast<float>(dt));
            continue;
        }
        // Fire as often as the time asks for, keeping what is left over, so
        // that a timer never drifts against the steps. The call-back may stop
        // this timer, change its interval or take its node out of the scene.
        while (!entry.dead && entry.node->isRunning() &&
               timeIsUp(entry.elapsed, entry.interval)) {
            entry.elapsed -= entry.interval;
            entry.fn(entry.givenInterval);
        }
    }
}

void Scheduler::sweep() {
    if (updating_) return;
    std::erase_if(entries_, [](const std::unique_ptr<TimerEntry>& e) { return e->dead; });
}

void Scheduler::clear() {
    for (auto& entry : entries_)
        if (entry->node) entry->node->timerEntries_.clear();
    entries_.clear();
}

}  // namespace engine
