#include "engine/Scheduler.h"

#include <memory>

#include "engine/Log.h"
#include "engine/Node.h"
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
    entry->name = name;
    entry->fn = std::move(fn);
    entry->interval = decimalSeconds(interval);
    entry->givenInterval = interval;
    entries_.add(node, std::move(entry));
}

TimerEntry* Scheduler::find(const Node* node, const std::string& name) const {
    for (TimerEntry* entry : node->timerEntries_)
        if (entry->name == name) return entry;
    return nullptr;
}

void Scheduler::unschedule(Node* node, const std::string& name) {
    if (TimerEntry* entry = find(node, name)) entries_.kill(*entry);
}

void Scheduler::unscheduleAll(Node* node) {
    for (TimerEntry* entry : entries_.takeAll(node)) entries_.kill(*entry);
}

void Scheduler::update(double dt) {
    entries_.pass([&](TimerEntry& entry) {
        entry.elapsed += dt;
        if (entry.interval <= 0) {
            entry.elapsed = 0;
            entry.fn(static_cast<float>(dt));
            return;
        }
        // Fire as often as the time asks for, keeping what is left over, so
        // that a timer never drifts against the steps. The call-back may stop
        // this timer, change its interval or take its node out of the scene.
        while (!entry.dead && entry.node->isRunning() &&
               timeIsUp(entry.elapsed, entry.interval)) {
            entry.elapsed -= entry.interval;
            entry.fn(entry.givenInterval);
        }
    });
}

void Scheduler::sweep() { entries_.sweep(); }

void Scheduler::clear() { entries_.clear(); }

}  // namespace engine
