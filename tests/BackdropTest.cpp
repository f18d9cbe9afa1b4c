// Beside the frame of a screen wider than 16:9 or taller than 9:16 the scene
// carries on: the screen there shows none of the background's lollipops,
// canes, gumdrops or moon a second time, and meets the frame's edges without
// a seam. Measured from the drawn pixels of the game's own screens.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/Screen.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/View.h"
#include "screens/SceneRegistry.h"
#include "support/GameFixture.h"
#include "support/PixelShot.h"

using namespace testing_support;

namespace {

// Colours in bins of 8 levels a channel.
constexpr int kBins = 32;
int bin(Rgb c) { return (c.r / 8) * kBins * kBins + (c.g / 8) * kBins + c.b / 8; }

using Palette = std::vector<int>;  // pixels a bin

Palette paletteOf(const PixelShot& shot) {
    Palette counts(kBins * kBins * kBins, 0);
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) ++counts[std::size_t(bin(shot.at(x, y)))];
    return counts;
}

// One picture alone, filling the 3:2 frame.
Palette drawnAlone(const std::string& picture) {
    setUpGame({960, 640});
    auto scene = engine::Scene::create();
    auto* sprite = scene->addChild(engine::Sprite::create(picture));
    sprite->setContentSize({480, 320});
    sprite->setPosition(240, 160);
    PixelShot shot(scene.get(), "alone-" + picture);
    EXPECT_TRUE(shot.ok());
    Palette p = shot.ok() ? paletteOf(shot) : Palette(kBins * kBins * kBins, 0);
    tearDownGame();
    return p;
}

// The colours only the background's objects have: drawn in the background
// (at least a few pixels of them), and neither they nor a colour next to
// them anywhere in the whole backdrop, which holds the scenery beside the
// frame.
std::vector<bool> objectColours() {
    const Palette background = drawnAlone("pBackground.png");
    const Palette backdrop = drawnAlone(Screen::kBackdrop);
    std::vector<bool> only(background.size(), false);
    for (int r = 0; r < kBins; ++r)
        for (int g = 0; g < kBins; ++g)
            for (int b = 0; b < kBins; ++b) {
                const int i = r * kBins * kBins + g * kBins + b;
                if (background[std::size_t(i)] < 8) continue;
                bool near = false;
                for (int dr = -1; dr <= 1 && !near; ++dr)
                    for (int dg = -1; dg <= 1 && !near; ++dg)
                        for (int db = -1; db <= 1 && !near; ++db) {
                            const int rr = r + dr, gg = g + dg, bb = b + db;
                            if (rr < 0 || gg < 0 || bb < 0 || rr >= kBins || gg >= kBins || bb >= kBins) continue;
                            near = backdrop[std::size_t(rr * kBins * kBins + gg * kBins + bb)] > 0;
                        }
                only[std::size_t(i)] = !near;
            }
    return only;
}

int difference(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b); }

}  // namespace

TEST(BackdropTest, BesideTheFrameTheSceneCarriesOnWithNothingDrawnTwice) {
    const std::vector<bool> objects = objectColours();
    int objectBins = 0;
    for (bool b : objects) objectBins += b;
    // The lollipops, canes, gumdrops and moon make many colours of their own.
    ASSERT_GT(objectBins, 40);

    struct Shape {
        const char* name;
        engine::Size screen;
    };
    for (const Shape& shape : {Shape{"20:9", {2400, 1080}}, Shape{"21:9", {2520, 1080}}, Shape{"9:20", {1080, 2400}}}) {
        for (const char* screenName : {"MainMenuScene", "GamePlayScene"}) {
            SCOPED_TRACE(std::string(screenName) + " at " + shape.name);
            setUpGame(shape.screen);
            runScene(SceneRegistry::find(screenName)());
            steps(1);
            const engine::View& view = *engine::Director::instance().view();
            PixelShot shot(engine::Director::instance().runningScene(), std::string("backdrop-") + screenName);
            ASSERT_TRUE(shot.ok());
            const int fx = int(view.frameOrigin().x), fy = int(view.frameOrigin().y);
            const int fw = int(view.frameSize().width), fh = int(view.frameSize().height);
            const bool sides = fx > 0;
            ASSERT_TRUE(sides || fy > 0);

            // Nothing of the objects beside the frame (a stray pixel where
            // scenery blends may fall in an object's bin: a few are allowed).
            int beside = 0, objectPixels = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x) {
                    if (x >= fx && x < fx + fw && y >= fy && y < fy + fh) continue;
                    ++beside;
                    objectPixels += objects[std::size_t(bin(shot.at(x, y)))];
                }
            EXPECT_LT(objectPixels, beside / 2000) << objectPixels << " of " << beside
                                                   << " pixels beside the frame have an object's colours";

            // No seam: the line just beside each edge of the frame is much
            // like the line just inside it, on average.
            long long seam = 0;
            int compared = 0;
            if (sides) {
                for (int y = fy; y < fy + fh; ++y) {
                    seam += difference(shot.at(fx - 1, y), shot.at(fx, y));
                    seam += difference(shot.at(fx + fw, y), shot.at(fx + fw - 1, y));
                    compared += 2;
                }
            } else {
                for (int x = fx; x < fx + fw; ++x) {
                    seam += difference(shot.at(x, fy - 1), shot.at(x, fy));
                    seam += difference(shot.at(x, fy + fh), shot.at(x, fy + fh - 1));
                    compared += 2;
                }
            }
            EXPECT_LT(double(seam) / compared, 6.0) << "a seam at the frame's edges";
            tearDownGame();
        }
    }
}
