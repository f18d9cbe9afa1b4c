// Fitting the 480 x 320 design area to screens of any shape, and the
// director's display terms that screens place their nodes by.
#include <gtest/gtest.h>

#include <vector>

#include "engine/Director.h"
#include "engine/Layer.h"
#include "engine/Scene.h"
#include "engine/View.h"

using namespace engine;

TEST(ViewTest, FrameOfAnAllowedShapeAndNoBorderFitInIt) {
    struct Case {
        Size screen;
        Size frame;
        Vec2 frameOrigin;  // top-left, screen pixels
        float scale;
        Size visible;
        Vec2 origin;
    };
    const Case cases[] = {
        // Screens from 9:16 to 16:9 are all frame.
        {{720, 1280}, {720, 1280}, {0, 0}, 4.0f, {180, 320}, {150, 0}},  // portrait phone, 9:16
        {{1280, 720}, {1280, 720}, {0, 0}, 8.0f / 3, {480, 270}, {0, 25}},  // 16:9
        {{960, 640}, {960, 640}, {0, 0}, 2.0f, {480, 320}, {0, 0}},         // exactly 3:2
        {{320, 480}, {320, 480}, {0, 0}, 1.5f, {213.333333f, 320}, {133.333333f, 0}},
        {{2048, 1536}, {2048, 1536}, {0, 0}, 4.8f, {426.666667f, 320}, {26.6666667f, 0}},
        // Wider or taller: the middle 16:9 (or 9:16), in whole pixels.
        {{2400, 1080}, {1920, 1080}, {240, 0}, 4.0f, {480, 270}, {0, 25}},  // 20:9 phone
        {{1080, 2400}, {1080, 1920}, {0, 240}, 6.0f, {180, 320}, {150, 0}},  // and upright
        {{1500, 500}, {888, 500}, {306, 0}, 1.85f, {480, 270.27027f}, {0, 24.864865f}},
        {{1921, 1080}, {1920, 1080}, {0, 0}, 4.0f, {480, 270}, {0, 25}},  // one pixel over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width << "x" << c.screen.height);
        View view("test", c.screen);
        view.setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
        EXPECT_EQ(view.screenSize(), c.screen);
        EXPECT_EQ(view.frameSize(), c.frame);
        EXPECT_EQ(view.frameOrigin(), c.frameOrigin);
        EXPECT_FLOAT_EQ(view.scale(), c.scale);
        EXPECT_FLOAT_EQ(view.visibleSize().width, c.visible.width);
        EXPECT_FLOAT_EQ(view.visibleSize().height, c.visible.height);
        EXPECT_FLOAT_EQ(view.visibleOrigin().x, c.origin.x);
        EXPECT_FLOAT_EQ(view.visibleOrigin().y, c.origin.y);
        EXPECT_EQ(view.designSize(), (Size{480, 320}));

        // The frame's corners on the screen are the visible area's, y flipped.
        const Vec2 topLeft = view.screenToDesign(c.frameOrigin);
        EXPECT_FLOAT_EQ(topLeft.x, c.origin.x);
        EXPECT_FLOAT_EQ(topLeft.y, c.origin.y + c.visible.height);
        const Vec2 bottomRight = view.screenToDesign(
            {c.frameOrigin.x + c.frame.width, c.frameOrigin.y + c.frame.height});
        EXPECT_NEAR(bottomRight.x, c.origin.x + c.visible.width, 1e-4);
        EXPECT_NEAR(bottomRight.y, c.origin.y, 1e-4);
        const Vec2 back = view.designToScreen(view.screenToDesign({123, 45}));
        EXPECT_NEAR(back.x, 123, 1e-3);
        EXPECT_NEAR(back.y, 45, 1e-3);
    }
}

TEST(ViewTest, SafeInsetsKeepTheFrameOutOfTheNotch) {
    struct Case {
        Size screen;
        Insets insets;
        Size frame;
        Vec2 frameOrigin;
    };
    const Case cases[] = {
        // 20:9 with a notch on the left: the 16:9 frame centred in the rest.
        {{2400, 1080}, {100, 0, 0, 0}, {1920, 1080}, {290, 0}},
        // 16:9 with the notch: the rest is narrower, and all of it is frame.
        {{1280, 720}, {100, 0, 0, 0}, {1180, 720}, {100, 0}},
        // Rounded corners at the bottom and a notch on the right.
        {{2400, 1080}, {0, 0, 130, 60}, {1813, 1020}, {228, 0}},
        // Insets that leave nothing (or are negative) are not taken.
        {{1280, 720}, {700, 0, 700, 0}, {1280, 720}, {0, 0}},
        {{1280, 720}, {-10, 0, 0, 0}, {1280, 720}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width << "x" << c.screen.height << " inset " << c.insets.left
                                        << "," << c.insets.top << "," << c.insets.right << "," << c.insets.bottom);
        View view("test", c.screen);
        view.setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
        view.setSafeInsets(c.insets);
        EXPECT_EQ(view.frameSize(), c.frame);
        EXPECT_EQ(view.frameOrigin(), c.frameOrigin);
        // Touches still land where the frame shows things.
        const Vec2 centre{c.frameOrigin.x + c.frame.width / 2, c.frameOrigin.y + c.frame.height / 2};
        EXPECT_NEAR(view.screenToDesign(centre).x, 240, 1e-3);
        EXPECT_NEAR(view.screenToDesign(centre).y, 160, 1e-3);
    }
    // A new screen size keeps the insets.
    View view("test", {2400, 1080});
    view.setSafeInsets({100, 0, 0, 0});
    view.setScreenSize({2000, 900});
    EXPECT_EQ(view.frameOrigin(), (Vec2{250, 0}));
}

TEST(ViewTest, DirectorReportsTheViewsTerms) {
    auto& director = Director::instance();
    director.reset();
    director.setView(nullptr);
    EXPECT_EQ(director.winSize(), (Size{480, 320}));
    EXPECT_EQ(director.visibleSize(), (Size{480, 320}));
    EXPECT_EQ(director.visibleOrigin(), (Vec2{0, 0}));

    EXPECT_EQ(View::defaultScreenSize(), (Size{960, 640}));
    auto view = View::create("My Game");
    EXPECT_EQ(view->title(), "My Game");
    EXPECT_EQ(view->frameSize(), (Size{960, 640}));
    view->setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
    view->setScreenSize({720, 1280});  // a rotation keeps the design size
    director.setView(std::move(view));
    EXPECT_EQ(director.winSize(), (Size{480, 320}));
    EXPECT_EQ(director.visibleSize(), (Size{180, 320}));
    EXPECT_EQ(director.visibleOrigin(), (Vec2{150, 0}));

    director.setContentScaleFactor(3.2f);
    director.reset();
    EXPECT_FLOAT_EQ(director.contentScaleFactor(), 3.2f);
    ASSERT_NE(director.view(), nullptr);
    director.setView(nullptr);
    director.setContentScaleFactor(1);
}

namespace {

class TouchRecorder : public Layer {
public:
    bool onTouchBegan(const Touch& touch) override {
        began.push_back(touch.location);
        return true;
    }
    std::vector<Vec2> began;
};

}  // namespace

TEST(ViewTest, TouchesOnTheScreenLandWhereTheFrameShowsThem) {
    struct Case {
        Size screen;
        Vec2 screenPixel;  // origin top-left, as the device reports it
        Vec2 design;
    };
    const Case cases[] = {
        {{720, 1280}, {360, 640}, {240, 160}},     // no bars: the frame's middle
        {{2400, 1080}, {1200, 540}, {240, 160}},   // the screen's middle is the frame's
        {{2400, 1080}, {240, 1080}, {0, 25}},      // the frame's lower-left corner
        {{2400, 1080}, {2160, 0}, {480, 295}},     // and its upper-right one
        {{2400, 1080}, {40, 540}, {-50, 160}},     // in the left bar: left of the visible area
        {{1080, 2400}, {540, 2220}, {240, -10}},   // in the bottom bar
        {{1500, 500}, {306 + 444, 250}, {240, 160}},
    };
    auto& director = Director::instance();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.width << "x" << c.screen.height << " at "
                                        << c.screenPixel.x << ", " << c.screenPixel.y);
        director.reset();
        auto view = std::make_unique<View>("test", c.screen);
        view->setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
        director.setView(std::move(view));
        auto scene = Scene::create();
        auto* layer = scene->addChild(std::make_unique<TouchRecorder>());
        layer->listenForTouches(true);
        director.runWithScene(std::move(scene));
        director.step();
        director.queueTouch(TouchPhase::Began, 0, c.screenPixel);
        director.step();
        ASSERT_EQ(layer->began.size(), 1u);
        EXPECT_NEAR(layer->began[0].x, c.design.x, 1e-3);
        EXPECT_NEAR(layer->began[0].y, c.design.y, 1e-3);
    }
    director.reset();
    director.setView(nullptr);
}
