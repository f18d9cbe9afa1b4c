// Touches and keys: who is asked first, who keeps a touch, menus and the exit
// path through a key handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ImageButton.h"
#include "engine/KeyCode.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/TouchListener.h"
#include "support/EngineFixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

// Records every touch event it sees as "name:phase@id".
struct Recorder {
    // Kept in the order of delivery; the tests compare the whole list, so an extra or a missing
    // event fails as well as a wrong order.
    std::vector<std::string> events;

    // claim is what onTouchBegan answers, and swallow goes to the listener itself. The handlers
    // hold a pointer to this Recorder, so it has to outlive their use. The listener is returned so
    // that a test can replace its handlers or look at its node later.
    std::shared_ptr<TouchListener> listen(Node& node, const std::string& name, bool claim,
                                          bool swallow = false) {
        auto l = TouchListener::create(swallow);
        l->onTouchBegan = [this, name, claim](const Touch& t) {
            events.push_back(name + ":began@" + std::to_string(t.id));
            return claim;
        };
        l->onTouchMoved = [this, name](const Touch& t) {
            events.push_back(name + ":moved@" + std::to_string(t.id));
        };
        l->onTouchEnded = [this, name](const Touch& t) {
            events.push_back(name + ":ended@" + std::to_string(t.id));
        };
        l->onTouchCancelled = [this, name](const Touch& t) {
            events.push_back(name + ":cancelled@" + std::to_string(t.id));
        };
        node.addTouchListener(l);
        return l;
    }
};

class InputTest : public EngineTest {
protected:
    // Only queues the touch, in window coordinates; the handlers run in the next step(). Several
    // calls before one step() therefore arrive together, in the order queued.
    void touch(TouchPhase phase, float x, float y, int id = 0) {
        director().queueTouchInWindow(phase, id, {x, y});
    }
    Recorder rec;
};

std::vector<std::string> list(std::initializer_list<const char*> items) {
    return {items.begin(), items.end()};
}

}  // namespace

TEST_F(InputTest, TouchIsOfferedFrontMostFirst) {
    Node* back = scene().addChild(Node::create());
    Node* front = scene().addChild(Node::create());
    Node* backChild = back->addChild(Node::create());
    Node* lowZ = front->addChild(Node::create(), -1);  // added last, behind its sibling
    Node* frontChild = front->addChild(Node::create());
    (void)frontChild;
    Node* hidden = scene().addChild(Node::create(), 5);
    // This child is itself visible; it must miss the touch because its parent is hidden.
    hidden->addChild(Node::create());
    hidden->setVisible(false);
    // Nobody claims here, so the touch travels past every listener and the record shows the full
    // order of asking.
    rec.listen(scene(), "scene", false);
    rec.listen(*back, "back", false);
    rec.listen(*backChild, "backChild", false);
    rec.listen(*front, "front", false);
    rec.listen(*lowZ, "lowZ", false);
    rec.listen(*frontChild, "frontChild", false);
    rec.listen(*hidden, "hidden", false);
    rec.listen(*hidden->children().front(), "insideHidden", false);

    touch(TouchPhase::Began, 10, 10);
    step();
    // Children come before their parent, even lowZ with its z of -1, and the later sibling's whole
    // branch before the earlier one's. The hidden branch is absent although its z of 5 would put
    // it in front.
    EXPECT_EQ(rec.events, list({"frontChild:began@0", "lowZ:began@0", "front:began@0",
                                "backChild:began@0", "back:began@0", "scene:began@0"}));
}

TEST_F(InputTest, ClaimingAndSwallowing) {
    // front claims or not, swallows or not; does back see the touch?
    struct Case {
        bool frontClaims;
        bool frontSwallows;
        bool backSees;
    };
    // Swallowing counts only together with a claim: in the third case front swallows but doesn't
    // claim, and back is asked all the same.
    for (const Case c : {Case{true, true, false}, Case{true, false, true},
                         Case{false, true, true}, Case{false, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.frontClaims << c.frontSwallows);
        // Each case gets the fixture set up afresh. The recorder belongs to the test object and
        // lives through all four cases, so it is emptied by hand.
        SetUp();
        rec.events.clear();
        Node* back = scene().addChild(Node::create());
        Node* front = scene().addChild(Node::create());
        rec.listen(*back, "back", true);
        rec.listen(*front, "front", c.frontClaims, c.frontSwallows);
        touch(TouchPhase::Began, 1, 1);
        touch(TouchPhase::Ended, 2, 2);
        step();
        // Front is asked in every case, but hears the end only if it claimed. Back claims whatever
        // it sees, so its began and ended come as a pair. With both flags set, the list is
        // front:began and front:ended alone.
        std::vector<std::string> want{"front:began@0"};
        if (c.backSees) want.push_back("back:began@0");
        if (c.frontClaims) want.push_back("front:ended@0");
        if (c.backSees) want.push_back("back:ended@0");
        EXPECT_EQ(rec.events, want);
    }
}

TEST_F(InputTest, ClaimedTouchGetsItsMovesAndEndTwoFingersApart) {
    Node* left = scene().addChild(Node::create());
    Node* right = scene().addChild(Node::create());
    // Each side claims only the touches that begin on its half.
    for (auto [node, name, half] : {std::tuple{left, "left", 0}, std::tuple{right, "right", 1}}) {
        auto l = TouchListener::create();
        l->onTouchBegan = [this, name = std::string(name), half](const Touch& t) {
            // The design is 480 wide, so 240 is the middle. A touch at x = 400 gives true for the
            // first comparison: it equals half == 1 on the right and differs on the left, so
            // exactly one side claims.
            const bool mine = (t.location.x >= 240) == (half == 1);
            if (mine) rec.events.push_back(name + ":began@" + std::to_string(t.id));
            return mine;
        };
        l->onTouchMoved = [this, name = std::string(name)](const Touch& t) {
            rec.events.push_back(name + ":moved@" + std::to_string(t.id));
        };
        // The start is reported with the end to show that moving leaves it unchanged: touch 1 ends
        // at x = 300 but still says 100.
        l->onTouchEnded = [this, name = std::string(name)](const Touch& t) {
            rec.events.push_back(name + ":ended@" + std::to_string(t.id) + " from " +
                                 std::to_string(static_cast<int>(t.startLocation.x)));
        };
        node->addTouchListener(l);
    }
    touch(TouchPhase::Began, 100, 50, 1);
    step();
    // The second finger comes down while the first is still held, so each id has to keep its own
    // claimer from here on.
    touch(TouchPhase::Began, 400, 50, 2);
    touch(TouchPhase::Moved, 420, 60, 2);
    touch(TouchPhase::Moved, 300, 60, 1);  // dragged over the other half: still left's
    step();
    touch(TouchPhase::Ended, 300, 60, 1);
    touch(TouchPhase::Moved, 1, 1, 1);  // after its end: nobody's
    touch(TouchPhase::Ended, 430, 60, 2);
    touch(TouchPhase::Moved, 5, 5, 7);  // never began
    step();
    // The moves appear in the order queued, 2 before 1. The move after touch 1's end and the one
    // with id 7 leave no trace.
    EXPECT_EQ(rec.events, list({"left:began@1", "right:began@2", "right:moved@2", "left:moved@1",
                                "left:ended@1 from 100", "right:ended@2 from 400"}));
}

TEST_F(InputTest, CancelGoesOnlyToListenersWithAHandler) {
    Node* a = scene().addChild(Node::create());
    Node* b = scene().addChild(Node::create());
    rec.listen(*a, "a", true);
    // b was added later, so it is in front and is asked first; without swallowing, both nodes
    // claim the same touch.
    auto l = rec.listen(*b, "b", true);
    // b still claims the touch, but has no handler left to be told of the cancel; that must be
    // passed over without harm to a's turn.
    l->onTouchCancelled = nullptr;
    touch(TouchPhase::Began, 1, 1);
    touch(TouchPhase::Cancelled, 1, 1);
    touch(TouchPhase::Ended, 1, 1);  // the touch is over already
    step();
    EXPECT_EQ(rec.events, list({"b:began@0", "a:began@0", "a:cancelled@0"}));
}

TEST_F(InputTest, ListenerOfARemovedNodeIsDropped) {
    Node* back = scene().addChild(Node::create());
    Node* front = scene().addChild(Node::create());
    // The test holds its own share of the listener, so it can still ask for the node after the
    // node has gone.
    auto onBack = rec.listen(*back, "back", true);
    auto l = rec.listen(*front, "front", true);
    // The front handler removes the back node before it is asked.
    l->onTouchBegan = [&](const Touch&) {
        rec.events.push_back("front removes back");
        back->removeFromParent();
        return true;
    };
    // This listener belongs to the node late, despite its variable's name.
    auto onFront = TouchListener::create();
    onFront->onTouchBegan = [](const Touch&) { return true; };
    onFront->onTouchEnded = [&](const Touch&) { rec.events.push_back("late:ended@0"); };
    // With a z of -1 it is asked after front, so it shows that the round of asking carries on past
    // the removed node.
    Node* late = scene().addChild(Node::create(), -1);
    late->addTouchListener(onFront);
    touch(TouchPhase::Began, 1, 1);
    step();
    EXPECT_EQ(onBack->node(), nullptr);  // and its node is gone by now
    // Late claimed the touch but leaves before the end arrives, so its onTouchEnded must not run.
    scene().removeChild(late);
    EXPECT_EQ(onFront->node(), nullptr);
    touch(TouchPhase::Ended, 1, 1);
    step(2);
    // Neither back:began nor late:ended appears: a removed node is skipped both while a touch is
    // being offered and after it has been claimed.
    EXPECT_EQ(rec.events, list({"front removes back", "front:ended@0"}));
}

namespace {

class TouchLayer : public Layer {
public:
    // Has to be set before the first touch, since the handlers write through it unchecked.
    std::vector<std::string>* log = nullptr;
    bool onTouchBegan(const Touch&) override {
        log->push_back("layer began");
        return true;
    }
    void onTouchEnded(const Touch&) override { log->push_back("layer ended"); }
    void onTouchCancelled(const Touch&) override { log->push_back("layer cancelled"); }
};

}  // namespace

TEST_F(InputTest, MenuKeepsTouchesOnItsButtonsFromTheLayerBehind) {
    auto* layer = scene().addChild(Layer::create<TouchLayer>());
    layer->log = &rec.events;
    layer->listenForTouches(false);
    auto makeButton = [&](const char* name, Vec2 at) {
        // name is captured by value because the lambda outlives this call; the pointer stays good,
        // as the callers pass string literals.
        auto b = ImageButton::create("b.png", "b-on.png",
                                     [&, name](Node*) { rec.events.push_back(name); });
        // Sized by hand and centred on its position, play covers x 80 to 120 and y 90 to 110; the
        // points used below are chosen against that box.
        b->setContentSize({40, 20});
        b->setPosition(at);
        return b;
    };
    std::vector<std::unique_ptr<ImageButton>> buttons;
    buttons.push_back(makeButton("play", {100, 100}));
    buttons.push_back(makeButton("locked", {300, 100}));
    Menu* menu = layer->addChild(Menu::create(std::move(buttons)));
    // The buttons were moved into the menu, which owns them now, so plain pointers are fetched
    // back from its children in the order they were added.
    auto* play = static_cast<ImageButton*>(menu->children()[0]);
    auto* locked = static_cast<ImageButton*>(menu->children()[1]);
    locked->setEnabled(false);

    // On the button: selected while the finger is on it, pressed on release.
    touch(TouchPhase::Began, 110, 105);
    step();
    EXPECT_TRUE(play->isSelected());
    EXPECT_EQ(play->shownPicture(), "b-on.png");
    // Leaving the button takes the highlight away but not the touch: the menu goes on following
    // the finger, and coming back selects the button again.
    touch(TouchPhase::Moved, 200, 200);
    step();
    EXPECT_FALSE(play->isSelected());
    touch(TouchPhase::Moved, 90, 95);
    step();
    EXPECT_TRUE(play->isSelected());
    touch(TouchPhase::Ended, 90, 95);
    step();
    EXPECT_FALSE(play->isSelected());
    // One press, and nothing from the layer, although it claims every touch it is offered.
    EXPECT_EQ(rec.events, list({"play"}));

    // Released off the button, or cancelled: no press.
    rec.events.clear();
    touch(TouchPhase::Began, 100, 100);
    touch(TouchPhase::Ended, 200, 200);
    // A second touch with its own id, so that release outside and cancel are tried separately
    // within one step.
    touch(TouchPhase::Began, 100, 100, 3);
    touch(TouchPhase::Cancelled, 100, 100, 3);
    step();
    EXPECT_FALSE(play->isSelected());
    // The layer is silent here too: a touch that began on a button stays with the menu even when
    // it ends elsewhere.
    EXPECT_EQ(rec.events, list({}));

    // Elsewhere, on a disabled button or on a hidden one: the layer's.
    touch(TouchPhase::Began, 10, 10);
    touch(TouchPhase::Ended, 10, 10);
    touch(TouchPhase::Began, 300, 100);
    touch(TouchPhase::Ended, 300, 100);
    step();
    // Hidden only after the step above, because queued touches are handled then and would
    // otherwise meet the button already hidden.
    play->setVisible(false);
    touch(TouchPhase::Began, 100, 100);
    touch(TouchPhase::Ended, 100, 100);
    step();
    EXPECT_FALSE(locked->isSelected());
    EXPECT_EQ(locked->shownPicture(), "b.png");
    // Three pairs, for the empty spot, the disabled button and the hidden button. A menu without a
    // usable button under the finger lets the touch through.
    EXPECT_EQ(rec.events, list({"layer began", "layer ended", "layer began", "layer ended",
                                "layer began", "layer ended"}));
}

// A touch id that comes down again without having lifted (a script can say
// so, a confused front end might): the old touch is cancelled first, so the
// menu lets go of the button it held and takes the new touch; and a stop of
// the frame loop (the game leaving) cancels every touch still down, after
// what was queued before it.
TEST_F(InputTest, TouchesThatCanNoLongerEndAreCancelled) {
    auto* layer = scene().addChild(Layer::create<Layer>());
    auto b = ImageButton::create("b.png", "b-on.png", [&](Node*) { rec.events.push_back("pressed"); });
    b->setContentSize({40, 20});
    b->setPosition({100, 100});
    std::vector<std::unique_ptr<ImageButton>> buttons;
    buttons.push_back(std::move(b));
    Menu* menu = layer->addChild(Menu::create(std::move(buttons)));
    auto* button = static_cast<ImageButton*>(menu->children()[0]);
    // The menu is a child of this layer and is asked before it, so the layer hears only of touches
    // that miss the button.
    rec.listen(*layer, "layer", true);

    touch(TouchPhase::Began, 100, 100);
    // Same id 0 as the line above, with no end between them.
    touch(TouchPhase::Began, 100, 100);
    touch(TouchPhase::Ended, 100, 100);
    step();
    // One press for two begins: the first touch was cancelled and the single end belongs to the
    // second. A menu still holding the first would have missed the second.
    EXPECT_EQ(rec.events, list({"pressed"}));
    EXPECT_FALSE(button->isSelected());

    rec.events.clear();
    touch(TouchPhase::Began, 10, 10, 1);
    touch(TouchPhase::Moved, 20, 10, 1);
    // At the stop, two touches are down with different owners: 1 with the layer, 2 with the
    // button.
    touch(TouchPhase::Began, 100, 100, 2);
    director().stopAnimation();
    touch(TouchPhase::Ended, 100, 100, 2);  // while away: never heard of
    step();
    director().startAnimation();
    step();
    // The queued move still arrives before the cancel. Touch 2 shows only in the button, which is
    // let go without a press.
    EXPECT_EQ(rec.events, list({"layer:began@1", "layer:moved@1", "layer:cancelled@1"}));
    EXPECT_FALSE(button->isSelected());
    // A fresh tap proves that the menu is free again and not still waiting for touch 2.
    touch(TouchPhase::Began, 100, 100, 5);
    touch(TouchPhase::Ended, 100, 100, 5);
    step();
    EXPECT_EQ(rec.events.back(), "pressed");
}

TEST_F(InputTest, ButtonHandlerMayRemoveItsMenu) {
    auto* layer = scene().addChild(Layer::create<Layer>());
    Menu* menu = layer->addChild(Menu::create());
    auto button = ImageButton::create("c.png", "c.png", [&](Node* sender) {
        // The sender is compared first, while the menu is still in the tree. After the removal on
        // the next line the handler no longer touches the menu.
        rec.events.push_back(sender == menu->children().front() ? "sender" : "other");
        menu->removeFromParent();
        // The scene is replaced from inside the touch's own delivery, the hardest moment for it:
        // the button, its menu and the scene are all in use further up the call.
        director().replaceScene(Scene::create());
    });
    button->setContentSize({50, 50});
    button->setPosition(240, 80);
    menu->addButton(std::move(button));
    touch(TouchPhase::Began, 240, 80);
    touch(TouchPhase::Ended, 240, 80);
    // A second tap waits in the same queue, aimed at a button that the first tap takes away; it
    // must not press again.
    touch(TouchPhase::Began, 240, 80);
    touch(TouchPhase::Ended, 240, 80);
    step(2);
    EXPECT_EQ(rec.events, list({"sender"}));
}

namespace {

class KeyLayer : public Layer {
public:
    std::vector<std::string>* log = nullptr;
    std::string name;
    void onKeyReleased(int code) override {
        log->push_back(name + ":" + std::to_string(code));
        // Logs first and leaves second, since exitProcess() throws in the test and nothing after
        // it would run.
        if (code == KeyCode::Back) exitProcess(0);
    }
};

}  // namespace

TEST_F(InputTest, KeysReachEveryKeyEnabledLayerAndBackEndsTheProcess) {
    auto add = [&](Node& parent, const char* name, bool enabled) {
        auto* layer = parent.addChild(Layer::create<KeyLayer>());
        layer->log = &rec.events;
        layer->name = name;
        layer->setKeyboardEnabled(enabled);
        return layer;
    };
    KeyLayer* screen = add(scene(), "screen", true);
    add(scene(), "deaf", false);
    // A child of screen, not of the scene, so the keys have to reach layers at any depth that the
    // test builds; the outer one hears first.
    KeyLayer* popup = add(*screen, "popup", true);
    popup->setVisible(false);  // hidden layers still hear keys
    director().pause();        // and so do paused ones

    director().queueKey(KeyCode::Menu);
    step();
    // Both enabled layers hear the same key: hearing it doesn't use it up. The deaf layer is
    // missing.
    EXPECT_EQ(rec.events, list({"screen:15", "popup:15"}));

    int exitStatus = -1;
    // The hook catches the status; -1 beforehand shows that it was really called, as the handler
    // passes 0.
    setExitHook([&](int status) { exitStatus = status; });
    director().queueKey(KeyCode::Back);
    EXPECT_THROW(step(), ProcessExit);
    EXPECT_EQ(exitStatus, 0);
    // The director goes on after the exit path was taken in a test.
    step();
}

TEST_F(InputTest, FramePixelsArriveInWindowCoordinates) {
    auto view = std::make_unique<View>("portrait", Size{720, 1280});
    // Width needs a scale of 720 / 480 = 1.5 and height 1280 / 320 = 4; NoBorder takes the larger.
    // At 4 the screen shows 720 / 4 = 180 units of the 480, cutting 150 from each side.
    view->setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
    director().setView(std::move(view));
    // Lies outside the visible area, so a touch that never arrives can't pass for a right answer.
    Vec2 at{-1, -1};
    auto l = TouchListener::create();
    l->onTouchBegan = [&](const Touch& t) {
        at = t.location;
        return false;
    };
    scene().addTouchListener(l);
    // The screen's centre and its top-left pixel: (150, 0) is the visible
    // area's lower-left corner, 320 units high.
    director().queueTouch(TouchPhase::Began, 0, {360, 640});
    step();
    EXPECT_EQ(at, (Vec2{240, 160}));
    // Touch 0 was never lifted, so this one has an id of its own.
    director().queueTouch(TouchPhase::Began, 1, {0, 0});
    step();
    // The top of the screen is the highest y, 320, because design coordinates grow upwards.
    EXPECT_EQ(at, (Vec2{150, 320}));
}
