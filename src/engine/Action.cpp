/*
 * Runs timed changes on a node: moving it, showing frames, calling a function, or a chain of
 * these. An action must be started on its target before it is stepped. Each step takes the elapsed
 * seconds and returns what it didn't need, which lets a sequence hand the rest to its next action
 * without losing time.
 */
#include "engine/Action.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Seconds.h"
#include "engine/Sprite.h"

namespace engine {

void Action::start(Node* target) { target_ = target; }

// Stopping a sequence stops everything inside it, so the owners are searched up to the outermost.
bool Action::isStopped() const {
    for (const Action* a = this; a; a = a->owner_)
        if (a->stopped_) return true;
    return false;
}

// --- MoveTo -----------------------------------------------------------------

std::unique_ptr<MoveTo> MoveTo::create(float duration, Vec2 to) {
    auto move = std::make_unique<MoveTo>();
    move->duration_ = duration > 0 ? decimalSeconds(duration) : 0.0;
    move->to_ = to;
    return move;
}

// The starting point is read here and not in create, so a move later in a sequence begins where
// the earlier ones left the node.
void MoveTo::start(Node* target) {
    Action::start(target);
    elapsed_ = 0;
    done_ = false;
    if (target) from_ = target->position();
}

double MoveTo::step(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    // Comes before the division below, so a zero duration ends here. The node is put exactly on
    // the target, free of rounding.
    if (timeIsUp(elapsed_, duration_)) {
        done_ = true;
        if (target_) target_->setPosition(to_);
        // With a duration of 0.5 and 0.6 elapsed, 0.1 is left over. The tolerance can end the move
        // slightly early, and max keeps that from giving negative time.
        return std::max(0.0, elapsed_ - duration_);
    }
    if (target_) {
        const double t = elapsed_ / duration_;
        target_->setPosition(static_cast<float>(from_.x + (to_.x - from_.x) * t),
                             static_cast<float>(from_.y + (to_.y - from_.y) * t));
    }
    return 0;
}

bool MoveTo::isDone() const { return done_; }

// --- Animate ----------------------------------------------------------------

std::unique_ptr<Animate> Animate::create(std::vector<std::string> frames, float delay) {
    auto animate = std::make_unique<Animate>();
    animate->frames_ = std::move(frames);
    animate->delay_ = delay > 0 ? decimalSeconds(delay) : 0.0;
    return animate;
}

void Animate::start(Node* target) {
    Action::start(target);
    elapsed_ = 0;
    shown_ = 0;
    done_ = false;
    // Anything but a sprite just takes the animation's time.
    if (auto* sprite = dynamic_cast<Sprite*>(target); sprite && !frames_.empty())
        sprite->setPicture(frames_.front());
}

double Animate::step(double dt) {
    if (done_) return dt;
    elapsed_ += dt;
    const double total = delay_ * static_cast<double>(frames_.size());
    if (!frames_.empty()) {
        std::size_t frame = frames_.size() - 1;
        if (delay_ > 0) {
            // With a delay of 0.1 and 0.25 elapsed the slot is 2, the third frame. At the very end
            // the slot equals the frame count, so min holds the last frame. With no delay the last
            // frame shows at once.
            const double slot = std::floor((elapsed_ + kTimeTolerance) / delay_);
            frame = std::min(frame, static_cast<std::size_t>(slot));
        }
        if (frame != shown_) {
            shown_ = frame;
            if (auto* sprite = dynamic_cast<Sprite*>(target_)) sprite->setPicture(frames_[frame]);
        }
    }
    if (timeIsUp(elapsed_, total)) {
        done_ = true;
        return std::max(0.0, elapsed_ - total);
    }
    return 0;
}

bool Animate::isDone() const { return done_; }

// --- CallFunc ---------------------------------------------------------------

std::unique_ptr<CallFunc> CallFunc::create(std::function<void(Node*)> fn) {
    auto call = std::make_unique<CallFunc>();
    call->fn_ = std::move(fn);
    return call;
}

// Takes no time itself: the whole dt is passed on.
double CallFunc::step(double dt) {
    if (!done_) {
        // Done before the call: the call-back may stop or re-enter anything.
        done_ = true;
        if (fn_) fn_(target_);
    }
    return dt;
}

// --- Sequence ---------------------------------------------------------------

std::unique_ptr<Sequence> Sequence::create(std::vector<std::unique_ptr<Action>> actions) {
    auto sequence = std::make_unique<Sequence>();
    for (auto& action : actions) {
        if (!action) {
            logLine("a sequence was given an empty action; skipped");
            continue;
        }
        // This link lets isStopped see a stop made on the sequence.
        action->owner_ = sequence.get();
        sequence->actions_.push_back(std::move(action));
    }
    return sequence;
}

std::unique_ptr<Sequence> Sequence::create(std::unique_ptr<Action> first,
                                           std::unique_ptr<Action> second) {
    std::vector<std::unique_ptr<Action>> actions;
    actions.push_back(std::move(first));
    actions.push_back(std::move(second));
    return create(std::move(actions));
}

// Only the first action starts now; step starts each other one when its turn comes.
void Sequence::start(Node* target) {
    Action::start(target);
    current_ = 0;
    if (!actions_.empty()) actions_.front()->start(target);
}

// One step can finish several actions: 0.5 seconds over a move of 0.3 leaves 0.2 for the next. An
// empty sequence returns all of dt.
double Sequence::step(double dt) {
    double left = dt;
    while (current_ < actions_.size()) {
        Action& action = *actions_[current_];
        left = action.step(left);
        // An action's call-back may have stopped this sequence or one around it, and then the next
        // action must not start.
        if (isStopped()) return 0;
        if (!action.isDone()) return 0;
        ++current_;
        if (current_ < actions_.size()) actions_[current_]->start(target_);
    }
    return left;
}

bool Sequence::isDone() const { return current_ >= actions_.size(); }

}  // namespace engine
