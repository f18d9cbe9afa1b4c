#pragma once
// The director's repeating timers, in the order they were started, whatever
// node they belong to. Like actions, a timer that is stopped from a call-back
// (its own or another's) is only marked dead until the pass is over
// (EntryList).
#include <cstddef>
#include <functional>
#include <string>

#include "engine/EntryList.h"
#include "engine/Node.h"

namespace engine {

struct TimerEntry {
    Node* node = nullptr;  // null once dead
    std::string name;
    std::function<void(float)> fn;
    double interval = 0;        // decimal reading of the float given
    float givenInterval = 0;    // as the game asked for it
    double elapsed = 0;         // since the last call, overshoot included
    bool dead = false;
};

class Scheduler {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    static Scheduler* current();

    void schedule(Node* node, const std::string& name, std::function<void(float)> fn,
                  float interval);
    void unschedule(Node* node, const std::string& name);
    void unscheduleAll(Node* node);
    TimerEntry* find(const Node* node, const std::string& name) const;
    void update(double dt);
    void sweep();
    void clear();
    std::size_t size() const { return entries_.size(); }

private:
    EntryList<TimerEntry, &Node::timerEntries_> entries_;
};

}  // namespace engine
