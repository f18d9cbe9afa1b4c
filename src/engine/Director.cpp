#include "engine/Director.h"

#include <cstdio>
#include <vector>

#include "engine/ActionManager.h"
#include "engine/AppInfo.h"
#include "engine/EventDispatcher.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/ScopedFlag.h"
#include "engine/View.h"

namespace engine {

namespace {

struct QueuedTouch {
    TouchPhase phase;
    int id;
    Vec2 location;  // window coordinates
    // The application left: every touch still down by then is cancelled.
    bool cancelsAll = false;
};

}  // namespace

struct Director::Impl {
    // Declared first so that they outlive every node below: a node that is
    // destroyed lets go of its actions and timers.
    ActionManager actions;
    Scheduler timers;
    EventDispatcher events;

    std::unique_ptr<View> view;
    float contentScale = 1.0f;

    std::unique_ptr<Scene> running;
    std::unique_ptr<Scene> pending;
    std::vector<std::unique_ptr<Node>> retired;

    std::vector<QueuedTouch> touches;
    std::vector<int> keys;

    std::uint64_t steps = 0;
    bool paused = false;
    bool animating = true;
    bool ending = false;
    bool stats = false;
    bool inStep = false;

    void destroyRetired() {
        // Destructors of game nodes may remove further nodes.
        while (!retired.empty()) {
            auto batch = std::move(retired);
            retired.clear();
            batch.clear();
        }
    }

    void dropScenes() {
        if (running) running->exitTree();
        if (running) retired.push_back(std::move(running));
        if (pending) retired.push_back(std::move(pending));
        destroyRetired();
    }

    // At process exit the scenes just go: their onExit might reach for
    // objects that are already gone.
    ~Impl() {
        running.reset();
        pending.reset();
        destroyRetired();
    }
};

Director& Director::instance() {
    static Director director;
    return director;
}

Director::Director() : impl_(std::make_unique<Impl>()) {}

Director::~Director() = default;

// --- scenes -----------------------------------------------------------------

void Director::runWithScene(std::unique_ptr<Scene> scene) {
    if (!scene) {
        logLine("runWithScene without a scene; ignored");
        return;
    }
    if (impl_->running) {
        // Kept to the end of the step: we may be inside one of its call-backs.
        impl_->running->exitTree();
        impl_->retired.push_back(std::move(impl_->running));
    }
    impl_->running = std::move(scene);
    impl_->running->enterTree();
}

void Director::replaceScene(std::unique_ptr<Scene> scene) {
    if (!scene) {
        logLine("replaceScene without a scene; ignored");
        return;
    }
    // A second request in the same step wins; the first scene never ran.
    if (impl_->pending) impl_->retired.push_back(std::move(impl_->pending));
    impl_->pending = std::move(scene);
}

Scene* Director::runningScene() const { return impl_->running.get(); }
bool Director::hasPendingScene() const { return impl_->pending != nullptr; }

// --- state ------------------------------------------------------------------

void Director::pause() { impl_->paused = true; }
void Director::resume() { impl_->paused = false; }
bool Director::isPaused() const { return impl_->paused; }
// A phone delivers no input to an application in the background and takes
// every finger away from it. What was queued before the stop still reaches
// the screens at the next step, in its order; then every touch still down is
// cancelled, whichever front end forgot to say so, so no button stays pressed
// and no play field keeps a lifted finger's colour.
void Director::stopAnimation() {
    if (!impl_->animating) return;
    impl_->animating = false;
    impl_->touches.push_back({TouchPhase::Cancelled, 0, {}, true});
}
void Director::startAnimation() { impl_->animating = true; }
bool Director::isAnimating() const { return impl_->animating; }
void Director::end() { impl_->ending = true; }
bool Director::isEnding() const { return impl_->ending; }
void Director::setDisplayStats(bool on) { impl_->stats = on; }
bool Director::displayStats() const { return impl_->stats; }

// --- time -------------------------------------------------------------------

void Director::step() {
    Impl& d = *impl_;
    if (d.inStep) {
        logLine("step() called from inside a step; ignored");
        return;
    }
    const ScopedFlag inStep(d.inStep);

    ++d.steps;

    // 1. Input queued since the last step. What handlers queue now waits.
    auto touches = std::move(d.touches);
    d.touches.clear();
    auto keys = std::move(d.keys);
    d.keys.clear();
    for (const QueuedTouch& t : touches) {
        if (t.cancelsAll)
            d.events.cancelAll();
        else
            d.events.dispatchTouch(d.running.get(), t.phase, t.id, t.location);
    }
    for (int key : keys) d.events.dispatchKey(d.running.get(), key);

    // A pause asked for from here on holds from the next step: the rest of
    // this one still runs.
    const bool paused = d.paused;

    // 2. and 3. Actions, then timers.
    if (!paused) d.actions.update(kStep);
    d.actions.sweep();
    if (!paused) d.timers.update(kStep);
    d.timers.sweep();

    // 4. The replacement asked for during the step.
    if (d.pending) {
        if (d.running) {
            d.running->exitTree();
            d.retired.push_back(std::move(d.running));
        }
        d.running = std::move(d.pending);
        d.events.clear();
        d.running->enterTree();
    }

    // 5. What was removed during the step.
    d.destroyRetired();
    d.actions.sweep();
    d.timers.sweep();
}

std::uint64_t Director::stepCount() const { return impl_->steps; }
double Director::time() const { return static_cast<double>(impl_->steps) * kStep; }

// --- input ------------------------------------------------------------------

void Director::queueTouch(TouchPhase phase, int id, Vec2 screenPixel) {
    Vec2 at;
    if (impl_->view) {
        at = impl_->view->screenToDesign(screenPixel);
    } else {
        at = {screenPixel.x, appInfo().designSize.height - screenPixel.y};
    }
    queueTouchInWindow(phase, id, at);
}

void Director::queueTouchInWindow(TouchPhase phase, int id, Vec2 windowPoint) {
    if (impl_->animating) impl_->touches.push_back({phase, id, windowPoint});
}

void Director::queueKey(int keyCode) {
    if (impl_->animating) impl_->keys.push_back(keyCode);
}

bool Director::hasQueuedInput() const { return !impl_->touches.empty() || !impl_->keys.empty(); }

bool Director::hasQueuedKey() const { return !impl_->keys.empty(); }

std::vector<Vec2> Director::queuedTouchStarts() const {
    std::vector<Vec2> starts;
    for (const QueuedTouch& t : impl_->touches)
        if (!t.cancelsAll && t.phase == TouchPhase::Began) starts.push_back(t.location);
    return starts;
}

// --- view -------------------------------------------------------------------

View* Director::view() const { return impl_->view.get(); }
void Director::setView(std::unique_ptr<View> view) { impl_->view = std::move(view); }

Size Director::winSize() const {
    return impl_->view ? impl_->view->designSize() : appInfo().designSize;
}

Size Director::visibleSize() const {
    return impl_->view ? impl_->view->visibleSize() : winSize();
}

Vec2 Director::visibleOrigin() const {
    return impl_->view ? impl_->view->visibleOrigin() : Vec2{};
}

float Director::contentScaleFactor() const { return impl_->contentScale; }

void Director::setContentScaleFactor(float factor) {
    if (!(factor > 0)) {
        logLine("content scale factor %g ignored", factor);
        return;
    }
    impl_->contentScale = factor;
}

void Director::retireNode(std::unique_ptr<Node> node) {
    if (node) impl_->retired.push_back(std::move(node));
}

void Director::reset() {
    Impl& d = *impl_;
    d.dropScenes();
    d.touches.clear();
    d.keys.clear();
    d.events.clear();
    d.actions.clear();
    d.timers.clear();
    d.steps = 0;
    d.paused = false;
    d.animating = true;
    d.ending = false;
}

}  // namespace engine
