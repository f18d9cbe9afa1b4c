#pragma once
// The director runs one scene at a time and advances the game in fixed steps
// of 1/60 s. Only the outer loop (window or headless driver) reads a clock; it
// calls step() as often as time demands, so a test can play ten minutes in a
// second.
//
// One step, in this order:
//   1. queued input: touches, then keys, in the order they were queued (a
//      stop of the frame loop in between cancels the touches down by then);
//   2. actions of the running scene (not while paused);
//   3. timers, in the order they were started (not while paused);
//   4. a pending scene replacement: the old scene exits and the new one
//      enters; the old scene gets no call after this step;
//   5. nodes removed during the step, and the replaced scene, are destroyed.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

class Scene;
class View;
class Node;

enum class TouchPhase { Began, Moved, Ended, Cancelled };

class Director {
public:
    static constexpr double kStep = 1.0 / 60.0;

    static Director& instance();

    // Scenes.
    void runWithScene(std::unique_ptr<Scene> scene);
    // Queues a replacement, applied at the end of the current step (or of the
    // next one, when called outside a step). Null is ignored.
    void replaceScene(std::unique_ptr<Scene> scene);
    Scene* runningScene() const;
    bool hasPendingScene() const;

    // Pause freezes actions and timers; input still arrives.
    void pause();
    void resume();
    bool isPaused() const;
    // The frame loop: while stopped (the application in the background),
    // nothing is drawn and input queued then is dropped. What was queued
    // before the stop is kept for the next step, after which every touch
    // still down has been cancelled.
    void stopAnimation();
    void startAnimation();
    bool isAnimating() const;
    // Marks the engine for shutdown; the outer loop ends at its next frame.
    void end();
    bool isEnding() const;
    void setDisplayStats(bool on);
    bool displayStats() const;

    // Time.
    void step();
    std::uint64_t stepCount() const;
    double time() const;  // simulated seconds since the first step

    // Input, in screen pixels with the origin at the top left (converted
    // through the view), or in window coordinates; applied at the next step.
    // Dropped while the frame loop is stopped.
    void queueTouch(TouchPhase phase, int id, Vec2 screenPixel);
    void queueTouchInWindow(TouchPhase phase, int id, Vec2 windowPoint);
    void queueKey(int keyCode);
    // Whether touches or keys wait for the next step.
    bool hasQueuedInput() const;
    bool hasQueuedKey() const;
    // Where the queued touches that begin put their fingers down (window
    // coordinates), in the order they came.
    std::vector<Vec2> queuedTouchStarts() const;

    // The view. Null until someone sets one.
    View* view() const;
    void setView(std::unique_ptr<View> view);
    Size winSize() const;  // the view's design size; AppInfo's without a view
    Size visibleSize() const;
    Vec2 visibleOrigin() const;
    float contentScaleFactor() const;
    void setContentScaleFactor(float factor);

    // Keeps a node alive until the end of the current step (removal).
    void retireNode(std::unique_ptr<Node> node);

    // Drops scenes, input, timers and actions and resets time, pause, the
    // frame loop flag and the end request (tests, and the end of a run).
    // Keeps the view and the content scale factor.
    void reset();

private:
    Director();
    ~Director();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
