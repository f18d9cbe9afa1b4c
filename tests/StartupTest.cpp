// Start-up: the view, the design resolution, the resource folder and content
// scale chosen by the frame height, the diagnostic line, and the first screen.
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <string>

#include "app/GameApp.h"
#include "engine/Director.h"
#include "engine/Resources.h"
#include "engine/View.h"
#include "screens/MainMenuScene.h"
#include "support/CaseName.h"
#include "support/GameFixture.h"

namespace {

using engine::Director;
using engine::Size;
using engine::Vec2;

// Runs the application's launch against a chosen view, then checks what it left in the
// process-wide Director, Resources and View. The fixture first fills that shared state with values
// no case expects, launches with standard output captured, and leaves the comparing to the tests.
// Two parameterised fixtures run tables of frames through it; the plain tests cover a launch with
// no view and one with a view already in place.
class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::setUpGame();
        // Values start-up must overwrite, so that a step it skips shows.
        Director::instance().setContentScaleFactor(1.0f);
        Director::instance().setDisplayStats(true);
        engine::Resources::instance().setSearchPaths({"elsewhere"});
    }
    void TearDown() override {
        // The default screen size is static and one test changes it, so it is put back here or
        // later tests would start with a 720 x 1280 default.
        engine::View::setDefaultScreenSize({960, 640});
        testing_support::tearDownGame();
    }

    // Starts the application on a device view of `frame`; returns what it
    // wrote on standard output.
    std::string startOn(Size frame) {
        // The view has to be in place before the launch, which otherwise makes one of its own.
        Director::instance().setView(std::make_unique<engine::View>("device", frame));
        return start();
    }
    std::string start() {
        ::testing::internal::CaptureStdout();
        const bool started = app.didFinishLaunching();
        std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(started);
        // Returns everything printed, so a caller comparing with one line and its newline also
        // catches extra output. The launch is checked with EXPECT because gtest's ASSERT macros
        // can't be used in a function that returns a value.
        return out;
    }

    // gtest builds a new fixture for each test, so no application object is launched twice.
    GameApp app{&MainMenuScene::createScene};
};

struct FolderCase {
    float height;
    const char* folder;
    float contentScale;
    const char* line;
};

// Takes only the parameter interface, since StartupTest already brings in testing::Test.
class StartupFolderTest : public StartupTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(StartupFolderTest, FrameHeightChoosesFolderAndScale) {
    const FolderCase& c = GetParam();
    // A wide frame, so that only the height can be what chooses.
    const std::string out = startOn({2000, c.height});

    EXPECT_EQ(out, std::string(c.line) + "\n");
    EXPECT_EQ(engine::Resources::instance().searchPaths(), std::vector<std::string>{c.folder});
    EXPECT_FLOAT_EQ(Director::instance().contentScaleFactor(), c.contentScale);
    EXPECT_EQ(Director::instance().winSize(), (Size{480, 320}));
    EXPECT_FALSE(Director::instance().displayStats());
    EXPECT_NE(testing_support::screen<MainMenuScene>(), nullptr);
}

// Heights sit on both sides of each switch: 480 is the last for sd, 481 the first for hd1, 1024
// the last for hd1 and 1025 the first for hd2.
INSTANTIATE_TEST_SUITE_P(Heights, StartupFolderTest,
                         ::testing::Values(FolderCase{480, "sd", 1.5f, "In sd"},
                                           FolderCase{481, "hd1", 3.2f, "In HD1"},
                                           FolderCase{720, "hd1", 3.2f, "In HD1"},
                                           FolderCase{1024, "hd1", 3.2f, "In HD1"},
                                           FolderCase{1025, "hd2", 6.4f, "In HD2"}),
                         testing_support::CaseNames{[](const FolderCase& c) {
                             char name[40];
                             std::snprintf(name, sizeof name, "height %d %s", static_cast<int>(c.height), c.folder);
                             return std::string(name);
                         }});

// The expected scale is the larger of width / 480 and height / 320, so the design covers the
// frame. The visible size is the frame divided by that scale, and the origin is half of what is
// cut off. For 1280 x 720 the ratios are 2.667 and 2.25; 2.667 leaves 480 x 270 visible, and (320
// - 270) / 2 puts the origin at y = 25.
struct DisplayCase {
    Size frame;
    const char* line;
    float scale;
    Size visible;
    Vec2 origin;
};

class StartupDisplayTest : public StartupTest, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(StartupDisplayTest, DisplayTermsOfWorkedFrames) {
    const DisplayCase& c = GetParam();
    EXPECT_EQ(startOn(c.frame), std::string(c.line) + "\n");

    auto& director = Director::instance();
    EXPECT_EQ(director.winSize(), (Size{480, 320}));
    EXPECT_FLOAT_EQ(director.view()->scale(), c.scale);
    // The table rounds to three decimals, such as 213.333 for 320 / 1.5, hence the tolerance.
    EXPECT_NEAR(director.visibleSize().width, c.visible.width, 1e-3);
    EXPECT_NEAR(director.visibleSize().height, c.visible.height, 1e-3);
    EXPECT_NEAR(director.visibleOrigin().x, c.origin.x, 1e-3);
    EXPECT_NEAR(director.visibleOrigin().y, c.origin.y, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StartupDisplayTest,
    ::testing::Values(DisplayCase{{720, 1280}, "In HD2", 4.0f, {180, 320}, {150, 0}},
                      DisplayCase{{1280, 720}, "In HD1", 8.0f / 3.0f, {480, 270}, {0, 25}},
                      DisplayCase{{320, 480}, "In sd", 1.5f, {213.333f, 320}, {133.333f, 0}},
                      // Beyond 16:9 the frame is the screen's middle 16:9 or 9:16, and
                      // its height chooses the pictures: 888 for a 500 x 1500 window.
                      DisplayCase{{2400, 1080}, "In HD2", 4.0f, {480, 270}, {0, 25}},
                      DisplayCase{{1080, 2400}, "In HD2", 6.0f, {180, 320}, {150, 0}},
                      DisplayCase{{1500, 500}, "In HD1", 1.85f, {480, 270.27f}, {0, 24.865f}},
                      DisplayCase{{500, 1500}, "In HD1", 2.775f, {180.18f, 320}, {149.91f, 0}}),
    testing_support::CaseNames{[](const DisplayCase& c) {
        char name[40];
        std::snprintf(name, sizeof name, "frame %dx%d", static_cast<int>(c.frame.width),
                      static_cast<int>(c.frame.height));
        return std::string(name);
    }});

TEST_F(StartupTest, MakesMyGameViewWhenThereIsNone) {
    // Takes away any view the set-up left, so the launch has to make one from the default size set
    // next.
    Director::instance().setView(nullptr);
    engine::View::setDefaultScreenSize({720, 1280});

    EXPECT_EQ(start(), "In HD2\n");

    const engine::View* view = Director::instance().view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->title(), "My Game");
    EXPECT_EQ(view->frameSize(), (Size{720, 1280}));
    EXPECT_EQ(view->designSize(), (Size{480, 320}));
}

TEST_F(StartupTest, KeepsTheViewTheDeviceGave) {
    auto device = std::make_unique<engine::View>("device", Size{1280, 720});
    // The raw pointer is taken before the move hands the view to the director, so the same object
    // can be recognised afterwards.
    const engine::View* given = device.get();
    Director::instance().setView(std::move(device));

    start();

    EXPECT_EQ(Director::instance().view(), given);
    EXPECT_EQ(given->title(), "device");
}

}  // namespace
