// Fitting the 480 x 320 design area to screens of any shape, and the
// director's display terms that screens place their nodes by.
#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/View.h"

using namespace engine;

TEST(ViewTest, NoBorderFit) {
    struct Case {
        Size frame;
        float scale;
        Size visible;
        Vec2 origin;
    };
    const Case cases[] = {
        {{720, 1280}, 4.0f, {180, 320}, {150, 0}},         // portrait phone
        {{1280, 720}, 8.0f / 3, {480, 270}, {0, 25}},      // wider than 3:2
        {{960, 640}, 2.0f, {480, 320}, {0, 0}},            // exactly 3:2
        {{320, 480}, 1.5f, {213.333333f, 320}, {133.333333f, 0}},
        {{2048, 1536}, 4.8f, {426.666667f, 320}, {26.6666667f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        View view("test", c.frame);
        view.setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
        EXPECT_FLOAT_EQ(view.scale(), c.scale);
        EXPECT_FLOAT_EQ(view.visibleSize().width, c.visible.width);
        EXPECT_FLOAT_EQ(view.visibleSize().height, c.visible.height);
        EXPECT_FLOAT_EQ(view.visibleOrigin().x, c.origin.x);
        EXPECT_FLOAT_EQ(view.visibleOrigin().y, c.origin.y);
        EXPECT_EQ(view.designSize(), (Size{480, 320}));

        // The frame's corners are the visible area's, y flipped.
        const Vec2 topLeft = view.frameToDesign({0, 0});
        EXPECT_FLOAT_EQ(topLeft.x, c.origin.x);
        EXPECT_FLOAT_EQ(topLeft.y, c.origin.y + c.visible.height);
        const Vec2 bottomRight = view.frameToDesign({c.frame.width, c.frame.height});
        EXPECT_FLOAT_EQ(bottomRight.x, c.origin.x + c.visible.width);
        EXPECT_NEAR(bottomRight.y, c.origin.y, 1e-4);
        const Vec2 back = view.designToFrame(view.frameToDesign({123, 45}));
        EXPECT_NEAR(back.x, 123, 1e-3);
        EXPECT_NEAR(back.y, 45, 1e-3);
    }
}

TEST(ViewTest, DirectorReportsTheViewsTerms) {
    auto& director = Director::instance();
    director.reset();
    director.setView(nullptr);
    EXPECT_EQ(director.winSize(), (Size{480, 320}));
    EXPECT_EQ(director.visibleSize(), (Size{480, 320}));
    EXPECT_EQ(director.visibleOrigin(), (Vec2{0, 0}));

    EXPECT_EQ(View::defaultFrameSize(), (Size{960, 640}));
    auto view = View::create("My Game");
    EXPECT_EQ(view->title(), "My Game");
    EXPECT_EQ(view->frameSize(), (Size{960, 640}));
    view->setDesignResolutionSize(480, 320, ResolutionPolicy::NoBorder);
    view->setFrameSize({720, 1280});  // a rotation keeps the design size
    director.setView(std::move(view));
    EXPECT_EQ(director.winSize(), (Size{480, 320}));
    EXPECT_EQ(director.visibleSize(), (Size{180, 320}));
    EXPECT_EQ(director.visibleOrigin(), (Vec2{150, 0}));

    // Touches arrive in frame pixels from the top left.
    director.setContentScaleFactor(3.2f);
    director.reset();
    EXPECT_FLOAT_EQ(director.contentScaleFactor(), 3.2f);
    ASSERT_NE(director.view(), nullptr);
    EXPECT_EQ(director.view()->frameToDesign({360, 640}), (Vec2{240, 160}));
    director.setView(nullptr);
    director.setContentScaleFactor(1);
}
