// Simulated time: actions and timers against whole steps of 1/60 s, pause,
// and call-backs that tear down what is running them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Action.h"
#include "engine/Layer.h"
#include "engine/Node.h"
#include "engine/Sprite.h"
#include "support/EngineFixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

// Tells its test when it is gone.
class Watched : public Node {
public:
    // The flag is written by the destructor, so it has to outlive the node.
    explicit Watched(bool* destroyed) : destroyed_(destroyed) {}
    ~Watched() override { *destroyed_ = true; }

private:
    bool* destroyed_;
};

class TimingTest : public EngineTest {};

}  // namespace

TEST_F(TimingTest, RepeatingTimerKeepsItsOvershoot) {
    // 0.02 s is 1.2 steps: a timer that dropped its overshoot would fire on
    // every second step, 30 times a second instead of 50.
    Node* node = scene().addChild(Node::create());
    int calls = 0;
    // Calls are due at 1.2, 2.4, 3.6, 4.8 and 6 steps and so come in steps 2 to 6: five calls in
    // every six steps, 50 in 60.
    node->schedule("tick", [&](float) { ++calls; }, 0.02f);
    step(60);
    EXPECT_EQ(calls, 50);
    step(3600 - 60);
    // A full minute checks that rounding does not add up to a lost or an extra call.
    EXPECT_EQ(calls, 3000);
}

TEST_F(TimingTest, TimerFiresInTheStepItsIntervalIsUp) {
    // 0.8f is a little more than 0.8 s; it must still fire in step 48.
    struct Case {
        float interval;
        int firstStep;
    };
    for (const Case c : {Case{1.0f, 60}, Case{0.8f, 48}, Case{0.1f, 6}, Case{0.5f, 30}}) {
        SCOPED_TRACE(c.interval);
        // A new set-up per case also starts the step count again, which the comparison with
        // stepNow() relies on.
        SetUp();
        Node* node = scene().addChild(Node::create());
        std::vector<int> at;
        node->schedule("t", [&](float) { at.push_back(stepNow()); }, c.interval);
        step(c.firstStep * 10);
        ASSERT_EQ(at.size(), 10u);
        // Checks all ten calls and not just the first, since a small error per interval would only
        // show in the later ones.
        for (int i = 0; i < 10; ++i) EXPECT_EQ(at[i], c.firstStep * (i + 1));
    }
}

TEST_F(TimingTest, ActionEndsInTheStepItsTimeIsUp) {
    struct Case {
        float duration;
        int endStep;
    };
    // The end step is the duration times 60: 3.4 s gives 204 and 0.05 s gives 3. A duration of
    // zero still needs one step, because runAction itself does not finish the action.
    for (const Case c : {Case{1.0f, 60}, Case{3.4f, 204}, Case{0.05f, 3}, Case{0.0f, 1}}) {
        SCOPED_TRACE(c.duration);
        SetUp();
        Node* node = scene().addChild(Node::create());
        int endedIn = 0;
        // The call-back is placed behind the move, so the step it records is the one in which the
        // move ended.
        node->runAction(Sequence::create(MoveTo::create(c.duration, {120, 60}),
                                         CallFunc::create([&](Node*) { endedIn = stepNow(); })));
        step(c.endStep - 1);
        // Still at its initial 0: nothing ended one step early. In the zero case no step has been
        // asked for yet.
        EXPECT_EQ(endedIn, 0);
        step(1);
        EXPECT_EQ(endedIn, c.endStep);
        EXPECT_EQ(node->position(), (Vec2{120, 60}));
        EXPECT_EQ(node->runningActionCount(), 0u);
    }
}

TEST_F(TimingTest, MoveIsLinearAndSequenceCarriesLeftoverTime) {
    Node* node = scene().addChild(Node::create());
    node->setPosition(0, 0);
    node->runAction(MoveTo::create(1.0f, {60, 30}));
    // Half of the 60 steps, so half the way on both axes.
    step(30);
    EXPECT_FLOAT_EQ(node->position().x, 30);
    EXPECT_FLOAT_EQ(node->position().y, 15);

    // Two moves of 1.5 steps each take three steps, not four: the second
    // starts with the half step the first left over, from where it ended.
    Node* other = scene().addChild(Node::create());
    // Filled by two call-backs, one behind each move.
    std::vector<int> ends;
    std::vector<std::unique_ptr<Action>> parts;
    parts.push_back(MoveTo::create(0.025f, {10, 0}));
    parts.push_back(CallFunc::create([&](Node*) { ends.push_back(stepNow()); }));
    parts.push_back(MoveTo::create(0.025f, {10, 10}));
    parts.push_back(CallFunc::create([&](Node*) { ends.push_back(stepNow()); }));
    other->runAction(Sequence::create(std::move(parts)));
    // The first half of the test has already used 30 steps, so the ends are compared relative to
    // this count.
    const int start = stepNow();
    // The first move is over after 1.5 steps, which leaves the second 0.5 of its 1.5 steps: 10 / 3
    // of the way up.
    step(2);
    EXPECT_FLOAT_EQ(other->position().x, 10);
    // The second move has had the half step left over: a third of its way.
    EXPECT_NEAR(other->position().y, 10.0 / 3, 1e-4);
    step(1);
    EXPECT_EQ(ends, (std::vector<int>{start + 2, start + 3}));
}

TEST_F(TimingTest, AnimateShowsEachFrameForItsDelayAndKeepsTheLast) {
    auto owned = Sprite::create("frame-0.png");
    Sprite* sprite = scene().addChild(std::move(owned));
    int endedIn = 0;
    // 0.1 s a frame: frame i from step 6 i, done in step 18.
    sprite->runAction(Sequence::create(Animate::create({"a.png", "b.png", "c.png"}, 0.1f),
                                       CallFunc::create([&](Node*) { endedIn = stepNow(); })));
    // The first picture is there as soon as the action is started, before any step has run.
    EXPECT_EQ(sprite->picture(), "a.png");
    std::vector<std::string> shown;
    for (int i = 0; i < 20; ++i) {
        step(1);
        shown.push_back(sprite->picture());
    }
    // shown[i] is the picture after step i + 1, so the change in step 6 is seen between shown[4]
    // and shown[5], and the one in step 12 between shown[10] and shown[11].
    EXPECT_EQ(shown[4], "a.png");
    EXPECT_EQ(shown[5], "b.png");
    EXPECT_EQ(shown[10], "b.png");
    EXPECT_EQ(shown[11], "c.png");
    // Two steps after the animation ended the last picture is still up; the first one does not
    // come back.
    EXPECT_EQ(shown[19], "c.png");
    EXPECT_EQ(endedIn, 18);

    // On a node that is not a sprite it only takes its time.
    Node* plain = scene().addChild(Node::create());
    // Two frames of 0.05 s take 6 steps, so the action is still counted after 5.
    plain->runAction(Animate::create({"a.png", "b.png"}, 0.05f));
    step(5);
    EXPECT_EQ(plain->runningActionCount(), 1u);
    step(1);
    EXPECT_EQ(plain->runningActionCount(), 0u);
}

TEST_F(TimingTest, PauseFreezesActionsAndTimersAndResumeGoesOn) {
    Node* node = scene().addChild(Node::create());
    node->runAction(MoveTo::create(1.0f, {60, 0}));
    int calls = 0;
    // 0.25 s is 15 steps, which puts the calls at steps 15, 30, 45 and 60 of unpaused time.
    node->schedule("t", [&](float) { ++calls; }, 0.25f);
    step(30);
    EXPECT_EQ(calls, 2);

    director().pause();
    // Long enough for six more calls and the rest of the move if time were still running.
    step(100);
    EXPECT_FLOAT_EQ(node->position().x, 30);
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(director().isPaused());

    director().resume();
    // Brings unpaused time to step 59, one short of both the fourth call and the end of the move.
    step(29);
    EXPECT_EQ(calls, 3);  // 0.25 s after the last call, not after the resume
    EXPECT_EQ(node->runningActionCount(), 1u);
    step(1);
    EXPECT_EQ(calls, 4);
    EXPECT_FLOAT_EQ(node->position().x, 60);
    EXPECT_EQ(node->runningActionCount(), 0u);
}

// Both timers are due in step 30, and the first one pauses the director while that step is still
// being worked through.
TEST_F(TimingTest, PauseFromATimerHoldsFromTheNextStep) {
    Node* node = scene().addChild(Node::create());
    int first = 0, second = 0;
    node->schedule("pauses", [&](float) { ++first; director().pause(); }, 0.5f);
    node->schedule("later", [&](float) { ++second; }, 0.5f);
    step(30);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);  // the rest of the step still ran
    step(60);
    // Two intervals' worth of paused steps add no call to either timer.
    EXPECT_EQ(first + second, 2);
}

TEST_F(TimingTest, ReschedulingChangesTheIntervalWithoutAddingATimer) {
    Node* node = scene().addChild(Node::create());
    int a = 0;
    node->schedule("spawn", [&](float) { ++a; }, 1.0f);
    // The name identifies the timer, so this call changes only the interval. The first call-back
    // stays, and the one given here must never run.
    node->schedule("spawn", [&](float) { ADD_FAILURE() << "a second timer"; }, 0.25f);
    EXPECT_FLOAT_EQ(node->scheduledInterval("spawn"), 0.25f);
    step(60);
    // 60 steps at the new interval of 15 steps give four calls; the old interval would have given
    // one.
    EXPECT_EQ(a, 4);

    node->unschedule("spawn");
    EXPECT_FALSE(node->isScheduled("spawn"));
    // An unknown name reads as an interval of zero.
    EXPECT_EQ(node->scheduledInterval("spawn"), 0.0f);
    step(60);
    EXPECT_EQ(a, 4);
}

// `earlier` and `later` are named for the order in which they are scheduled, the reverse of the
// order in which they join the scene, so the two orders cannot be mixed up.
TEST_F(TimingTest, TimersFireInStartOrderAndOnlyInTheRunningScene) {
    auto detached = Node::create();
    Node* later = scene().addChild(Node::create());
    Node* earlier = scene().addChild(Node::create());
    std::vector<std::string> calls;
    // Scheduled first, but on a node outside the scene, so it neither fires nor gathers time for
    // now.
    detached->schedule("d", [&](float) { calls.push_back("detached"); }, 0.1f);
    earlier->schedule("e", [&](float) { calls.push_back("earlier"); }, 0.1f);
    later->schedule("l", [&](float) { calls.push_back("later"); }, 0.1f);
    step(6);
    EXPECT_EQ(calls, (std::vector<std::string>{"earlier", "later"}));

    // Its time only counts from the moment it joins the running scene.
    calls.clear();
    Node* joined = scene().addChild(std::move(detached));
    // 0.1 s is 6 steps. Had the timer counted while detached, it would already have fired within
    // these five.
    step(5);
    EXPECT_EQ(calls, (std::vector<std::string>{}));
    step(1);
    // All three are due in this step. The joined timer comes first because it was scheduled first,
    // although its node is the last to join.
    EXPECT_EQ(calls, (std::vector<std::string>{"detached", "earlier", "later"}));
    EXPECT_TRUE(joined->isScheduled("d"));
}

TEST_F(TimingTest, ReplacementFromATimerAppliesAtTheEndOfTheStep) {
    auto* old = &scene();
    bool oldGone = false;
    auto* watched = old->addChild(std::make_unique<Watched>(&oldGone));
    int oldCalls = 0, afterInSameStep = 0;
    // An interval of 0 means a call in every step, which makes the count a measure of how long the
    // old scene was alive.
    watched->schedule("every step", [&](float) { ++oldCalls; }, 0);
    watched->runAction(MoveTo::create(10.0f, {100, 0}));
    // Due in step 30. The checks inside the call-back show that the request only waits: the old
    // scene is still the running one.
    watched->schedule("replaces", [&](float) {
        director().replaceScene(Scene::create());
        EXPECT_EQ(director().runningScene(), old);
        EXPECT_TRUE(director().hasPendingScene());
    }, 0.5f);
    Node* other = old->addChild(Node::create());
    other->schedule("after", [&](float) { ++afterInSameStep; }, 0.5f);

    step(30);
    // The old scene has been destroyed by now, so `old` serves as a bare address and must not be
    // dereferenced. The new scene was created while the old one existed, so the two addresses
    // differ.
    EXPECT_NE(director().runningScene(), old);
    EXPECT_TRUE(director().runningScene()->isRunning());
    EXPECT_FALSE(director().hasPendingScene());
    // This timer comes after the replacing one in the same step and must still get its call.
    EXPECT_EQ(afterInSameStep, 1);
    EXPECT_EQ(oldCalls, 30);
    EXPECT_TRUE(oldGone);
    step(60);
    // Neither the timer nor the long move goes on after the scene is gone.
    EXPECT_EQ(oldCalls, 30);
}

TEST_F(TimingTest, CallBacksMayRemoveTheirOwnNodeOrStopTheirOwnAction) {
    bool gone = false;
    auto* self = scene().addChild(std::make_unique<Watched>(&gone));
    bool ranOn = false;
    std::vector<std::unique_ptr<Action>> parts;
    parts.push_back(MoveTo::create(0.1f, {5, 5}));
    // Removes the node in the middle of its own sequence, so the part after it has no node left to
    // run on and must be skipped.
    parts.push_back(CallFunc::create([](Node* n) { n->removeFromParent(); }));
    parts.push_back(CallFunc::create([&](Node*) { ranOn = true; }));
    self->runAction(Sequence::create(std::move(parts)));

    // Stopping its own action, nested in a sequence of a sequence.
    auto* stopper = scene().addChild(Node::create());
    bool stopperRanOn = false;
    // Stopping has to reach through both levels: neither the next part of the inner sequence nor
    // the next part of the outer one may run.
    stopper->runAction(Sequence::create(
        Sequence::create(CallFunc::create([](Node* n) { n->stopAllActions(); }),
                         CallFunc::create([&](Node*) { stopperRanOn = true; })),
        CallFunc::create([&](Node*) { stopperRanOn = true; })));

    // A timer that removes its node, with a second timer on it still due.
    bool timerNodeGone = false;
    auto* timed = scene().addChild(std::make_unique<Watched>(&timerNodeGone));
    int secondTimer = 0;
    timed->schedule("removes", [timed](float) { timed->removeFromParent(); }, 0.1f);
    timed->schedule("due too", [&](float) { ++secondTimer; }, 0.1f);

    // 0.1 s is 6 steps, so after five the watched nodes must both still be there.
    step(5);
    EXPECT_FALSE(gone);
    step(1);
    EXPECT_TRUE(gone);
    EXPECT_FALSE(ranOn);
    EXPECT_FALSE(stopperRanOn);
    EXPECT_EQ(stopper->runningActionCount(), 0u);
    EXPECT_TRUE(timerNodeGone);
    // It was due in the same step, but its node went with the first timer.
    EXPECT_EQ(secondTimer, 0);
    // Only `stopper` is left: it ended its actions but not its place in the scene.
    EXPECT_EQ(scene().childCount(), 1u);
    // Runs on for a while so that anything still pointing at the removed nodes would have a chance
    // to show itself.
    step(10);
}

TEST_F(TimingTest, RemovalWithCleanupStopsTheSubtree) {
    Node* parent = scene().addChild(Node::create());
    Node* child = parent->addChild(Node::create());
    int calls = 0;
    // Both the timer and the action sit on the grandchild, while the removal below names only its
    // parent.
    child->schedule("t", [&](float) { ++calls; }, 0);
    child->runAction(MoveTo::create(1.0f, {10, 10}));
    step(1);
    EXPECT_EQ(calls, 1);
    scene().removeChild(parent);
    // Read straight after the removal, before another step runs: the stop takes effect at once and
    // does not wait for the end of a step.
    EXPECT_FALSE(child->isScheduled("t"));
    EXPECT_EQ(child->runningActionCount(), 0u);
    EXPECT_FALSE(child->isRunning());
    step(3);
    // Three more steps would have meant three more calls from an every-step timer.
    EXPECT_EQ(calls, 1);
}
