// Every screen composed at the shapes of today's phones and tablets, from 4:3
// to 20:9 and upright from 3:4 to 9:20: what each button, label and icon
// draws lies inside the visible area, and no two of them draw on the same
// pixel (backings excepted: the texts stand on them by design).
//
// Each node is drawn on its own, by the game's renderer, into a view that
// shows the design area with a margin all round, at the shape's own pixels
// per unit, so that what a picture draws beyond the visible area is seen too.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/ImageButton.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/Sprite.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "play/CasualPlay.h"
#include "play/ClassicPlay.h"
#include "play/GamePlayScene.h"
#include "play/PopupLayer.h"
#include "replay/StoredKeys.h"
#include "screens/LeaderboardPanel.h"
#include "screens/SceneRegistry.h"
#include "support/FullBoard.h"
#include "support/GameFixture.h"
#include "support/PopupTexts.h"

using namespace testing_support;

namespace {

struct Shape {
    const char* name;
    engine::Size screen;
};

const Shape kShapes[] = {
    {"4:3", {1024, 768}},   {"1.4:1", {1120, 800}}, {"3:2", {960, 640}},   {"16:10", {1280, 800}},
    {"5:3", {1200, 720}},   {"16:9", {1280, 720}},  {"20:9", {2400, 1080}}, {"3:4", {768, 1024}},
    {"9:16", {720, 1280}},  {"9:20", {1080, 2400}},
};

// Design units shown beyond the design area on every side while measuring.
constexpr float kMargin = 40;

// What one node draws: a mask over its bounding box in measuring pixels.
struct Ink {
    engine::Node* node = nullptr;
    std::string name;
    int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; empty when right < left
    std::vector<bool> mask;
    bool empty() const { return right < left; }
    bool at(int x, int y) const {
        if (x < left || x > right || y < top || y > bottom) return false;
        return mask[std::size_t(y - top) * std::size_t(right - left + 1) + std::size_t(x - left)];
    }
};

bool isAncestor(const engine::Node* a, const engine::Node* b) {
    for (const engine::Node* n = b->parent(); n; n = n->parent())
        if (n == a) return true;
    return false;
}

bool shown(const engine::Node* node) {
    for (const engine::Node* n = node; n; n = n->parent())
        if (!n->isVisible()) return false;
    return true;
}

// The screen's background covers everything by design; everything else is
// checked.
bool isBackground(const engine::Node* node) {
    auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    return sprite && sprite->picture() == "pBackground.png";
}

// A backing drawn behind texts to keep them readable: it must stay inside
// the visible area, but the texts stand on it by design.
bool isBacking(const engine::Node* node) {
    auto* sprite = dynamic_cast<const engine::Sprite*>(node);
    return sprite && (sprite->picture() == "panelBack.png" || sprite->picture() == "panelFrame.png");
}

// A scores service that is never reached: every board read fails at once, so
// the panel shows the board kept from before with its "No connection" line.
class Unreachable : public engine::HttpClient {
public:
    void send(const std::string&, const std::string&, Done done) override {
        engine::HttpReply offline;
        offline.noAnswer = engine::HttpReply::NoAnswer::Offline;
        done(offline);
    }
    void poll() override {}
    int pending() const override { return 0; }
};

class Measure {
public:
    // A view of the design area and kMargin round it at `scale` pixels a unit.
    explicit Measure(float scale)
        : view_("measure", {std::round((480 + 2 * kMargin) * scale), std::round((320 + 2 * kMargin) * scale)}) {
        view_.setDesignResolutionSize(480 + 2 * kMargin, 320 + 2 * kMargin,
                                      engine::ResolutionPolicy::NoBorder);
        const engine::Size px = view_.screenSize();
        surface_ = SDL_CreateRGBSurfaceWithFormat(0, int(px.width), int(px.height), 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
        sdl_ = surface_ ? SDL_CreateSoftwareRenderer(surface_) : nullptr;
        if (sdl_) renderer_ = std::make_unique<engine::Renderer>(sdl_, view_, surface_);
    }
    ~Measure() {
        renderer_.reset();
        if (sdl_) SDL_DestroyRenderer(sdl_);
        if (surface_) SDL_FreeSurface(surface_);
    }
    bool ok() const { return renderer_ != nullptr; }

    // The node and its children drawn alone; the scene must be shifted by
    // kMargin so that the design area's lower-left corner lands inside.
    Ink ink(engine::Node* node, std::string name) {
        renderer_->drawScene(node);
        Ink out;
        out.node = node;
        out.name = std::move(name);
        out.left = surface_->w, out.top = surface_->h;
        const auto drawn = [&](int x, int y) {
            const Uint32 p = static_cast<const Uint32*>(surface_->pixels)[y * (surface_->pitch / 4) + x];
            // Faint edges a player can't see don't count: a channel of 4 of 255.
            return ((p >> 16) & 0xff) >= 4 || ((p >> 8) & 0xff) >= 4 || (p & 0xff) >= 4;
        };
        for (int y = 0; y < surface_->h; ++y)
            for (int x = 0; x < surface_->w; ++x)
                if (drawn(x, y)) {
                    out.left = std::min(out.left, x), out.right = std::max(out.right, x);
                    out.top = std::min(out.top, y), out.bottom = std::max(out.bottom, y);
                }
        if (out.empty()) return out;
        const int w = out.right - out.left + 1;
        out.mask.resize(std::size_t(w) * std::size_t(out.bottom - out.top + 1));
        for (int y = out.top; y <= out.bottom; ++y)
            for (int x = out.left; x <= out.right; ++x)
                out.mask[std::size_t(y - out.top) * std::size_t(w) + std::size_t(x - out.left)] = drawn(x, y);
        return out;
    }

    // A measuring pixel's centre in window coordinates of the screen measured.
    engine::Vec2 design(int x, int y) const {
        const engine::Vec2 d = view_.frameToDesign({x + 0.5f, y + 0.5f});
        return {d.x - kMargin, d.y - kMargin};
    }

private:
    engine::View view_;
    SDL_Surface* surface_ = nullptr;
    SDL_Renderer* sdl_ = nullptr;
    std::unique_ptr<engine::Renderer> renderer_;
};

std::string describe(engine::Node* node) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) return sprite->picture();
    if (auto* button = dynamic_cast<engine::ImageButton*>(node)) return button->normalPicture() + " button";
    if (auto* label = dynamic_cast<engine::Label*>(node)) return "\"" + label->text() + "\"";
    if (node->kind() == engine::NodeKind::Progress) return "energy bar";
    return "node";
}

// Every screen in a state that shows its widest texts: a Quick Run far on,
// its counters and score in four digits, the popup with its
// longest goal, the score panel of a long run, a full leaderboard of long
// names kept from before the service went away.
void compose(std::string_view name) {
    GameState::getInstance()->setMode(GameMode::QuickRun);
    GameState::getInstance()->setLevel(18);
    GameState::getInstance()->setLocalScore(4321);
    engine::Store::instance().setInteger(StoredKeys::HighScore, 98765);
    engine::Store::instance().setInteger(StoredKeys::LevelExplored, 12);
    if (name == LeaderboardPanel::kName) {
        keepBoard(GameMode::QuickRun, fullBoard(GameMode::QuickRun, false));
        Leaderboard::instance().connect("http://scores.test", std::make_unique<Unreachable>(), "rules");
    }
    runScene(SceneRegistry::find(name)());
    steps(1);
    if (auto* field = screen<GamePlayScene>()) {
        field->scoreLabel->setText("Score : 4321");
        for (engine::Label* count : {field->greenCountLabel, field->purpleCountLabel, field->orangeCountLabel})
            count->setText("1234");
        if (field->popup) field->popup->setLabel(popupTexts[4]);
    }
    steps(1);
}

// The nodes to check and their names in messages. Under the popup only the
// popup counts: its background hides the field.
std::vector<std::pair<engine::Node*, std::string>> checked() {
    std::vector<engine::Node*> nodes = allNodes();
    if (auto* field = screen<GamePlayScene>(); field && field->popup) {
        nodes.clear();
        for (engine::Node* n : allNodes())
            if (n == field->popup || isAncestor(field->popup, n)) nodes.push_back(n);
    }
    std::map<engine::Node*, std::string> names;
    if (auto* field = screen<GamePlayScene>()) {
        names[field->levelLabel] = "level label";
        names[field->greenCountLabel] = "green count";
        names[field->purpleCountLabel] = "purple count";
        names[field->orangeCountLabel] = "orange count";
    }
    std::vector<std::pair<engine::Node*, std::string>> out;
    for (engine::Node* n : nodes) {
        const engine::NodeKind k = n->kind();
        const bool draws = k == engine::NodeKind::Sprite || k == engine::NodeKind::Label ||
                           k == engine::NodeKind::Button || k == engine::NodeKind::Progress;
        if (!draws || !shown(n) || isBackground(n)) continue;
        out.emplace_back(n, names.count(n) ? names[n] : describe(n));
    }
    return out;
}

}  // namespace

namespace {

// Composes the screen at the shape and checks what each node draws.
// With `builtAt`, the screen is built at that size and then the window is
// turned or resized to the shape's.
void checkScreen(const Shape& shape, std::string_view name, engine::Size builtAt = {0, 0}) {
    SCOPED_TRACE(std::string(name) + " at " + shape.name);
    setUpGame(builtAt.width > 0 ? builtAt : shape.screen);
    compose(name);
    if (builtAt.width > 0) {
        engine::Director::instance().view()->setScreenSize(shape.screen);
        seconds(0.2);
    }
    const engine::View& view = *engine::Director::instance().view();
    const engine::Vec2 origin = view.visibleOrigin();
    const engine::Size visible = view.visibleSize();

    Measure measure(view.scale());
    ASSERT_TRUE(measure.ok()) << SDL_GetError();
    engine::Node* scene = engine::Director::instance().runningScene();
    scene->setPosition(kMargin, kMargin);
    std::vector<Ink> inks;
    for (auto& [node, what] : checked()) inks.push_back(measure.ink(node, what));
    scene->setPosition(0, 0);

    for (const Ink& ink : inks) {
        if (ink.empty()) continue;
        const engine::Vec2 lo = measure.design(ink.left, ink.bottom);
        const engine::Vec2 hi = measure.design(ink.right, ink.top);
        EXPECT_TRUE(lo.x >= origin.x && hi.x <= origin.x + visible.width &&
                    lo.y >= origin.y && hi.y <= origin.y + visible.height)
            << ink.name << " draws from (" << lo.x << ", " << lo.y << ") to (" << hi.x
            << ", " << hi.y << "), beyond the visible area from (" << origin.x << ", "
            << origin.y << ") to (" << origin.x + visible.width << ", "
            << origin.y + visible.height << ")";
    }
    for (std::size_t i = 0; i < inks.size(); ++i) {
        for (std::size_t j = i + 1; j < inks.size(); ++j) {
            const Ink& a = inks[i];
            const Ink& b = inks[j];
            if (a.empty() || b.empty()) continue;
            if (isAncestor(a.node, b.node) || isAncestor(b.node, a.node)) continue;
            if (isBacking(a.node) || isBacking(b.node)) continue;
            const int l = std::max(a.left, b.left), r = std::min(a.right, b.right);
            const int t = std::max(a.top, b.top), btm = std::min(a.bottom, b.bottom);
            int shared = 0, sx = 0, sy = 0;
            for (int y = t; y <= btm; ++y)
                for (int x = l; x <= r; ++x)
                    if (a.at(x, y) && b.at(x, y) && shared++ == 0) sx = x, sy = y;
            if (!shared) continue;
            const engine::Vec2 at = measure.design(sx, sy);
            ADD_FAILURE() << a.name << " and " << b.name << " draw on " << shared
                          << " of the same pixels, the first at (" << at.x << ", " << at.y << ")";
        }
    }
    if (name == LeaderboardPanel::kName) {
        // Every row with its rank, a name that still reads as one and its score.
        std::vector<std::string> texts;
        for (engine::Node* n : allNodes())
            if (auto* label = dynamic_cast<engine::Label*>(n)) texts.push_back(label->text());
        const auto has = [&](const std::string& text) {
            return std::find(texts.begin(), texts.end(), text) != texts.end();
        };
        for (int rank = 1; rank <= Leaderboard::kTop; ++rank) {
            EXPECT_TRUE(has(std::to_string(rank) + ".")) << rank;
            EXPECT_TRUE(has(std::to_string(999999 - rank))) << rank;
        }
        EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                                [](const std::string& t) { return t.rfind("Marvellous Marsh", 0) == 0; }),
                  Leaderboard::kTop);
        const std::string scoreEnd = " \u2014 12345";
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
            return t.rfind("You: 98765th \u2014 Wonder", 0) == 0 && t.size() > scoreEnd.size() &&
                   t.compare(t.size() - scoreEnd.size(), scoreEnd.size(), scoreEnd) == 0;
        }));
        // The tabs of the periods, all time chosen at first.
        for (const char* tab : {"Today", "This week", "All time"}) EXPECT_TRUE(has(tab)) << tab;
        EXPECT_TRUE(has("No connection: the board as of 2026-12-24 21:39"));
    }
    Leaderboard::instance().disconnect();
    tearDownGame();
}

}  // namespace

TEST(ScreenLayoutTest, EveryButtonLabelAndIconIsWholeAndUncoveredAtEveryShape) {
    for (const Shape& shape : kShapes)
        for (std::string_view name : SceneRegistry::names()) checkScreen(shape, name);
}

// A portrait phone shows only the middle 180 units across; the leaderboard
// narrows its columns to keep every row whole there.
TEST(ScreenLayoutTest, LeaderboardIsWholeOnAPortraitPhone) {
    checkScreen({"9:16", {720, 1280}}, LeaderboardPanel::kName);
    // Laid out anew when the phone is turned while the board shows, both ways.
    checkScreen({"9:16 turned from 3:2", {720, 1280}}, LeaderboardPanel::kName, {960, 640});
    checkScreen({"16:9 turned from 9:16", {1280, 720}}, LeaderboardPanel::kName, {720, 1280});
}

// Every other screen is laid out for a phone turned or a window resized into
// another shape, both ways, and is whole there as if it had opened in it:
// the menus and panels are built again, and the play fields place their
// labels, bars and icons again around the game that goes on. (The popup
// stands in the middle at every shape; the board has its own test above.)
TEST(ScreenLayoutTest, AScreenTurnedIsLaidOutForItsNewShape) {
    const std::string_view keptAsTheyAre[] = {PopupLayer::kName, LeaderboardPanel::kName};
    for (std::string_view name : SceneRegistry::names()) {
        if (std::find(std::begin(keptAsTheyAre), std::end(keptAsTheyAre), name) != std::end(keptAsTheyAre)) continue;
        checkScreen({"9:20 turned from 20:9", {1080, 2400}}, name, {2400, 1080});
        checkScreen({"20:9 turned from 9:20", {2400, 1080}}, name, {1080, 2400});
        checkScreen({"3:2 turned from 9:16", {960, 640}}, name, {720, 1280});
        checkScreen({"9:16 turned from 16:9", {720, 1280}}, name, {1280, 720});
    }
}
