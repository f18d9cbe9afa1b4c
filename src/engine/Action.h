#pragma once
// Actions change a node over time. The director steps every running action
// once per unpaused step, with the step's time. An action whose time is used
// up finishes in that very step (a 1 s move started before step 1 finishes in
// step 60 at 60 steps a second); time left over carries into the next action
// of a sequence, and instant actions (call-backs) run as soon as they are
// reached.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

class Node;
class ActionManager;
class Sequence;

class Action {
public:
    virtual ~Action() = default;
    // Called once, when the action starts on its node.
    virtual void start(Node* target);
    // Advances by dt seconds; returns the time that this action did not use
    // (0 while it is still running, >= 0 once it is done).
    virtual double step(double dt) = 0;
    virtual bool isDone() const = 0;
    Node* target() const { return target_; }

protected:
    // True once the action was stopped from outside (its node went, or
    // stopAllActions), possibly by a call-back it made itself: a composite
    // action checks this after each step of a child and goes no further.
    bool isStopped() const;

    Node* target_ = nullptr;

private:
    friend class ActionManager;
    friend class Sequence;
    bool stopped_ = false;
    Action* owner_ = nullptr;  // the sequence this action is part of
};

// A straight move to a point, at constant speed, in `duration` seconds.
class MoveTo : public Action {
public:
    static std::unique_ptr<MoveTo> create(float duration, Vec2 to);
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;

private:
    double duration_ = 0;
    double elapsed_ = 0;
    Vec2 from_;
    Vec2 to_;
    bool done_ = false;
};

// Shows pictures on a sprite one after another, each for `delay` seconds,
// once. The first picture shows when the action starts; the last one stays.
class Animate : public Action {
public:
    static std::unique_ptr<Animate> create(std::vector<std::string> frames, float delay);
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;
    const std::vector<std::string>& frames() const { return frames_; }

private:
    std::vector<std::string> frames_;
    double delay_ = 0;
    double elapsed_ = 0;
    std::size_t shown_ = 0;
    bool done_ = false;
};

// Calls a function with the node, once.
class CallFunc : public Action {
public:
    static std::unique_ptr<CallFunc> create(std::function<void(Node*)> fn);
    double step(double dt) override;
    bool isDone() const override { return done_; }

private:
    std::function<void(Node*)> fn_;
    bool done_ = false;
};

// Runs actions one after another.
class Sequence : public Action {
public:
    static std::unique_ptr<Sequence> create(std::vector<std::unique_ptr<Action>> actions);
    static std::unique_ptr<Sequence> create(std::unique_ptr<Action> first,
                                            std::unique_ptr<Action> second);
    void start(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;

private:
    std::vector<std::unique_ptr<Action>> actions_;
    std::size_t current_ = 0;
};

}  // namespace engine
