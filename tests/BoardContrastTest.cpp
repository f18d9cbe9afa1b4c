// Every text of the leaderboard, in every state the board can be in, reads
// at 4.5:1 or more against what is drawn behind it, at the shapes of today's
// phones and tablets. Both sides are measured from the drawn pixels: the
// screen drawn without its texts gives what stands behind each one, the
// screen drawn with them the text's own colour.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/GameMode.h"
#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "engine/Director.h"
#include "engine/HttpClient.h"
#include "engine/Json.h"
#include "engine/Label.h"
#include "engine/Renderer.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "screens/LeaderboardPanel.h"
#include "support/FullBoard.h"
#include "support/GameFixture.h"

using namespace testing_support;

namespace {

// The scale of contrast() runs from 1, for two equal colours, to 21, for black against white.
constexpr double kLeast = 4.5;

// A service that answers every request with one reply, or never.
class Service : public engine::HttpClient {
public:
    // With std::nullopt the service stays silent, which is how the loading states are held in
    // place.
    explicit Service(std::optional<engine::HttpReply> reply) : reply_(std::move(reply)) {}
    void send(const std::string&, const std::string&, Done done) override {
        // The reply is handed over inside send() itself, so no waiting or polling is needed to get
        // the board into its state. Without a reply, done is dropped and the request stays open
        // for good.
        if (reply_) done(*reply_);
    }
    void poll() override {}
    // Zero even after a request that is never answered, since nothing is queued here.
    int pending() const override { return 0; }

private:
    std::optional<engine::HttpReply> reply_;
};

std::string emptyBoard(int mode) {
    return "{\"mode\": " + std::to_string(mode) + ", \"total\": 0, \"entries\": []}";
}

// Only the busy state passes a retryAfter of its own (17 with status 429); the others keep the
// default of -1.
engine::HttpReply answer(int status, std::string body = {}, double retryAfter = -1) {
    engine::HttpReply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.retryAfter = retryAfter;
    return reply;
}

struct State {
    const char* name;
    bool setUp;                            // a service is set up
    std::optional<engine::HttpReply> reply;  // what it answers; none: it never does
    std::string kept;                      // the board kept from before, if any
};

// Each row is one round of the test. A default-made HttpReply, with no status set, plays the lost
// connection, as opposed to std::nullopt, where no reply comes at all.
std::vector<State> states() {
    const int m = GameMode::Classic;
    return {
        {"no service set up", false, std::nullopt, ""},
        {"loading", true, std::nullopt, ""},
        {"loading over the kept board", true, std::nullopt, fullBoard(m, false)},
        {"a full board, the player below it", true, answer(200, fullBoard(m, false)), ""},
        {"a full board, the player on it", true, answer(200, fullBoard(m, true)), ""},
        {"an empty board", true, answer(200, emptyBoard(m)), ""},
        {"no connection, the board kept", true, engine::HttpReply{}, fullBoard(m, true)},
        {"no connection, nothing kept", true, engine::HttpReply{}, ""},
        {"busy", true, answer(429, "", 17), fullBoard(m, false)},
        {"refused", true, answer(403), ""},
        {"the service's own trouble", true, answer(503), fullBoard(m, false)},
    };
}

struct Shape {
    const char* name;
    engine::Size screen;
};

// Every shape is combined with every state: 5 shapes by 11 states make 55 rounds.
const Shape kShapes[] = {
    {"4:3", {1024, 768}}, {"3:2", {960, 640}},  {"16:9", {1280, 720}},
    {"20:9", {2400, 1080}}, {"9:16", {720, 1280}},
};

// The frame's pixels as drawn, each as 0xRRGGBB.
std::vector<Uint32> drawFrame() {
    const engine::View& view = *engine::Director::instance().view();
    const int w = int(view.frameSize().width), h = int(view.frameSize().height);
    // The surface has the size of the frame, not of the screen, so its pixels line up with what
    // designToFrame() returns in worstContrast().
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
    std::vector<Uint32> out;
    // If the surface or the renderer can't be made, the result stays empty, and the test checks
    // for that before it indexes into it.
    if (sdl) {
        {
            // The inner block ends this Renderer before the SDL renderer it was given is destroyed
            // below.
            engine::Renderer renderer(sdl, view, target);
            renderer.drawScene(engine::Director::instance().runningScene());
        }
        // SDL may batch its drawing; without the flush the pixels read next could lack the last
        // commands.
        SDL_RenderFlush(sdl);
        out.resize(std::size_t(w) * std::size_t(h));
        // Rows are stepped by pitch, which counts bytes and may include padding, hence the
        // division by 4 for 32-bit pixels. The mask drops alpha, so later comparisons see colour
        // alone.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                out[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                    static_cast<const Uint32*>(target->pixels)[y * (target->pitch / 4) + x] & 0xffffff;
        SDL_DestroyRenderer(sdl);
    }
    // Freed last, because the software renderer draws into this surface.
    if (target) SDL_FreeSurface(target);
    return out;
}

// Turns one sRGB channel into linear light. For 0x80: 128 / 255 is 0.502, above 0.04045, so the
// power curve applies and gives about 0.216, far less than half.
double channel(Uint32 c, int shift) {
    const double v = double((c >> shift) & 0xff) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// The weights add up to 1, so black gives 0 and white gives 1. Shifts 16, 8 and 0 pick red, green
// and blue.
double luminance(Uint32 c) {
    return 0.2126 * channel(c, 16) + 0.7152 * channel(c, 8) + 0.0722 * channel(c, 0);
}

// The lighter colour goes on top whichever argument it is, so the order of a and b doesn't matter
// and the ratio is at least 1.
double contrast(Uint32 a, Uint32 b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Sums the three channel distances, 0 to 765: 0x102030 against 0x112233 gives 1 + 2 + 3 = 6.
int difference(Uint32 a, Uint32 b) {
    int d = 0;
    for (int shift : {16, 8, 0}) d += std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff));
    return d;
}

// The worst contrast of `label`'s text against what is behind it: the text's
// colour is its pixel that stands out most from the screen without texts;
// the background is every pixel the text changes.
double worstContrast(const engine::Label& label, const std::vector<Uint32>& with,
                     const std::vector<Uint32>& without, int& inked) {
    const engine::View& view = *engine::Director::instance().view();
    const int w = int(view.frameSize().width), h = int(view.frameSize().height);
    const engine::Rect r = label.worldRect();
    // Design y runs upwards and frame y downwards, so the two opposite corners swap top and bottom
    // on the way; the min and max below sort them again.
    const engine::Vec2 a = view.designToFrame(r.origin);
    const engine::Vec2 b = view.designToFrame({r.origin.x + r.size.width, r.origin.y + r.size.height});
    // Two pixels of margin take in edges that rounding or smoothing puts outside the label's box.
    // Clamping to the frame keeps every index within both pictures.
    const int left = std::max(0, int(std::floor(std::min(a.x, b.x))) - 2);
    const int right = std::min(w - 1, int(std::ceil(std::max(a.x, b.x))) + 2);
    const int top = std::max(0, int(std::floor(std::min(a.y, b.y))) - 2);
    const int bottom = std::min(h - 1, int(std::ceil(std::max(a.y, b.y))) + 2);
    std::vector<std::size_t> changed;
    std::size_t strongest = 0;
    int most = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            const int d = difference(with[i], without[i]);
            if (d == 0) continue;
            changed.push_back(i);
            // Smoothed edge pixels are blends of text and background, so the pixel furthest from
            // the background comes closest to the text's full colour.
            if (d > most) most = d, strongest = i;
        }
    inked = int(changed.size());
    // A ratio of 0 can't occur otherwise, and it fails the test's limit as well as its check on
    // inked.
    if (changed.empty()) return 0;
    const Uint32 text = with[strongest];
    double worst = 1e9;
    // One text colour is held against each covered pixel of the textless picture, so a single
    // bright or dark spot behind the text decides the result.
    for (std::size_t i : changed) worst = std::min(worst, contrast(text, without[i]));
    return worst;
}

}  // namespace

TEST(BoardContrastTest, EveryTextOfEveryBoardStateReadsAtEveryShape) {
    for (const Shape& shape : kShapes) {
        for (const State& state : states()) {
            SCOPED_TRACE(std::string(state.name) + " at " + shape.name);
            setUpGame(shape.screen);
            GameState::getInstance()->setMode(GameMode::Classic);
            // Kept before the panel is made, so that the board is there when the panel is built.
            if (!state.kept.empty()) keepBoard(GameMode::Classic, state.kept);
            if (state.setUp)
                Leaderboard::instance().connect("http://scores.test", std::make_unique<Service>(state.reply),
                                                "rules");
            runScene(LeaderboardPanel::createScene());
            steps(2);

            std::vector<engine::Label*> texts;
            // Empty or hidden labels put no ink on the screen and would fail the check that each
            // text draws something.
            for (engine::Node* n : allNodes())
                if (auto* label = dynamic_cast<engine::Label*>(n); label && label->isVisible() && !label->text().empty())
                    texts.push_back(label);
            ASSERT_FALSE(texts.empty());
            const std::vector<Uint32> with = drawFrame();
            // No step runs between the two drawings, so nothing else moves and the texts are what
            // differs.
            for (engine::Label* label : texts) label->setVisible(false);
            const std::vector<Uint32> without = drawFrame();
            for (engine::Label* label : texts) label->setVisible(true);
            ASSERT_FALSE(with.empty());

            for (engine::Label* label : texts) {
                int inked = 0;
                const double worst = worstContrast(*label, with, without, inked);
                EXPECT_GT(inked, 0) << "\"" << label->text() << "\" draws nothing";
                EXPECT_GE(worst, kLeast) << "\"" << label->text() << "\"";
            }
            // The Leaderboard instance is shared by all rounds, so this round's service is taken
            // off before the next one starts.
            Leaderboard::instance().disconnect();
            tearDownGame();
        }
    }
}
