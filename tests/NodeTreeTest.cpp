// The scene graph: drawing order, placement, lifecycle order and removal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ImageButton.h"
#include "engine/Layer.h"
#include "engine/Menu.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "support/EngineFixture.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

// Writes "name+" on enter and "name-" on exit, "name~" when destroyed.
class Traced : public Node {
public:
    // The log is kept by reference and must outlive the node, since the destructor still writes to
    // it.
    Traced(std::vector<std::string>& log, std::string name) : log_(log), name_(std::move(name)) {}
    ~Traced() override { log_.push_back(name_ + "~"); }
    void onEnter() override {
        Node::onEnter();
        log_.push_back(name_ + "+");
        // The hook runs last, so a child added from it comes into a parent that is already running
        // and already logged.
        if (onEnterHook) onEnterHook(*this);
    }
    void onExit() override {
        // Logged before the base call. Children still appear ahead of their parent in the log, so
        // they have been taken out before this method is reached.
        log_.push_back(name_ + "-");
        Node::onExit();
    }
    std::function<void(Traced&)> onEnterHook;

private:
    std::vector<std::string>& log_;
    std::string name_;
};

class NodeTreeTest : public EngineTest {
protected:
    std::unique_ptr<Traced> traced(const std::string& name) {
        return std::make_unique<Traced>(log, name);
    }
    std::vector<std::string> log;
};

// Reduces the children to their tags, in the order the node keeps them, so an order can be
// compared as a list of numbers.
std::vector<int> tags(const Node& node) {
    std::vector<int> out;
    for (Node* child : node.children()) out.push_back(child->tag());
    return out;
}

}  // namespace

TEST_F(NodeTreeTest, ChildrenAreInZThenInsertionOrder) {
    auto parent = Node::create();
    // Pairs of tag and z, with two nodes each at -1 and 0 to show how equals are ordered.
    for (auto [tag, z] : {std::pair{1, 0}, {2, -1}, {3, 2}, {4, 0}, {5, -1}}) {
        auto child = Node::create();
        child->setTag(tag);
        parent->addChild(std::move(child), z);
    }
    // z -1 holds 2 and 5, z 0 holds 1 and 4, and z 2 holds 3.
    EXPECT_EQ(tags(*parent), (std::vector<int>{2, 5, 1, 4, 3}));
    // A new z keeps the node's place among its new equals by insertion.
    parent->childByTag(3)->setZ(0);
    // Tag 3 was added before 4, so it lands between 1 and 4 although it came to z 0 last.
    EXPECT_EQ(tags(*parent), (std::vector<int>{2, 5, 1, 3, 4}));
    EXPECT_EQ(parent->childByTag(9), nullptr);
}

TEST_F(NodeTreeTest, PlacementFollowsAnchorsAndParents) {
    // Screens, layers and menus cover the window from its lower-left corner.
    EXPECT_EQ(scene().anchor(), (Vec2{0, 0}));
    EXPECT_EQ(scene().contentSize(), (Size{480, 320}));
    auto layer = Layer::create<Layer>();
    EXPECT_EQ(layer->anchor(), (Vec2{0, 0}));
    EXPECT_EQ(layer->contentSize(), (Size{480, 320}));
    auto menu = Menu::create();
    EXPECT_EQ(menu->anchor(), (Vec2{0, 0}));
    EXPECT_EQ(menu->contentSize(), (Size{480, 320}));
    // A picture that cannot be found still gives a usable button, with no size.
    auto button = ImageButton::create("missing.png", "missing.png", nullptr);
    EXPECT_EQ(button->anchor(), (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(button->contentSize(), (Size{0, 0}));

    Node* panel = layer->addChild(Node::create());
    panel->setPosition(100, 50);
    panel->setContentSize({200, 100});
    Node* icon = panel->addChild(Node::create());
    icon->setAnchor({0.5f, 0.5f});
    icon->setContentSize({20, 10});
    icon->setPosition(30, 40);
    // The layer moves after everything below it is placed, so world positions must take in a later
    // change to a parent.
    layer->setPosition(5, 5);

    // Sums the offsets: 5 + 100 + 30 = 135 across and 5 + 50 + 40 = 95 up.
    EXPECT_EQ(icon->worldPosition(), (Vec2{135, 95}));
    // The centred anchor takes off half the size, 10 and 5.
    EXPECT_EQ(icon->worldOrigin(), (Vec2{125, 90}));
    const Rect r = icon->worldRect();
    EXPECT_EQ(r.origin, (Vec2{125, 90}));
    EXPECT_EQ(r.size, (Size{20, 10}));
    // The far corner, 125 + 20 and 90 + 10, belongs to the rectangle; one unit further does not.
    EXPECT_TRUE(r.contains({145, 100}));
    EXPECT_FALSE(r.contains({146, 100}));
    // Local coordinates count from the lower-left corner, not the anchor: 130 - 125 and 91 - 90.
    EXPECT_EQ(icon->toLocal({130, 91}), (Vec2{5, 1}));
}

TEST_F(NodeTreeTest, EnterTopDownExitChildrenFirst) {
    auto s = std::make_unique<Scene>();
    auto* layer = s->addChild(traced("layer"));
    auto* a = layer->addChild(traced("a"));
    a->addChild(traced("a1"));
    layer->addChild(traced("b"));
    // A child added from onEnter enters at once, after its parent.
    a->onEnterHook = [&](Traced& self) { self.addChild(traced("a2")); };
    EXPECT_TRUE(log.empty());  // nothing runs outside the running scene

    director().runWithScene(std::move(s));
    // a2 enters before a1 because the hook adds it during a's own entry, before a's earlier
    // children have their turn.
    EXPECT_EQ(log, (std::vector<std::string>{"layer+", "a+", "a2+", "a1+", "b+"}));
    EXPECT_TRUE(a->isRunning());

    log.clear();
    layer->addChild(traced("c"));
    EXPECT_EQ(log, (std::vector<std::string>{"c+"}));

    log.clear();
    // The replacement only takes effect in the next step, so the log stays empty until then.
    director().replaceScene(Scene::create());
    EXPECT_TRUE(log.empty());
    step();
    // Exits run from the children up, but destruction runs from the parent down: a node's
    // destructor body logs before its base releases the children.
    EXPECT_EQ(log, (std::vector<std::string>{"a1-", "a2-", "a-", "b-", "c-", "layer-", "layer~",
                                             "a~", "a1~", "a2~", "b~", "c~"}));
}

TEST_F(NodeTreeTest, RemovedNodeExitsAtOnceAndIsDestroyedAtTheEndOfTheStep) {
    Node* holder = scene().addChild(Node::create());
    auto* gone = holder->addChild(traced("gone"));
    gone->addChild(traced("inner"));
    holder->addChild(traced("stays"));
    // Drops the entries from entering, leaving only what removal causes.
    log.clear();

    holder->removeChild(gone);
    EXPECT_EQ(log, (std::vector<std::string>{"inner-", "gone-"}));
    EXPECT_EQ(gone->parent(), nullptr);
    EXPECT_EQ(holder->childCount(), 1u);
    // The pointer is still good here, because the removed node lives until the step ends.
    holder->removeChild(gone);  // not a child any more: nothing happens
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"inner-", "gone-", "gone~", "inner~"}));

    log.clear();
    holder->removeAllChildren();
    // The holder is a plain node and logs nothing, so only the traced child shows up below.
    holder->removeFromParent();
    step();
    EXPECT_EQ(log, (std::vector<std::string>{"stays-", "stays~"}));
    EXPECT_EQ(scene().childCount(), 0u);
}
