// Text labels: measuring, wrapping in a box, and when the text is rasterised.
#include <gtest/gtest.h>

#include <link.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "engine/FontLibrary.h"
#include "engine/Label.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "support/GameFixture.h"
#include "support/PixelShot.h"

using namespace engine;
using testing_support::PixelShot;

namespace {

// Checks text labels in two ways: by the size a label reports, and by where its ink lands in a
// shot of the scene. The fixture sets up a 960x640 frame, and show() puts one label at the centre
// of the 480x320 design, so expected columns and rows can be worked out by hand at two pixels to a
// unit. Other tests repeat the checks over many frame sizes, count rasterisations across shots,
// and look at which font file a family name leads to.
const Color3 kTextColour{41, 152, 85};
const char* kGoal = "Catch 20 candies to complete Level!";

class LabelTest : public ::testing::Test {
protected:
    void SetUp() override { testing_support::setUpGame({960, 640}); }
    void TearDown() override { testing_support::tearDownGame(); }

    // The label alone in a scene, centred at (240, 160).
    Label* show(std::unique_ptr<Label> label) {
        // Each call replaces the scene, and the label in it goes too, so a pointer from an earlier
        // show() must not be used after the next one.
        scene = Scene::create();
        label->setPosition(240, 160);
        label->setColor(kTextColour);
        return scene->addChild(std::move(label));
    }

    // Owns the label that show() returns. As a member of the fixture it is destroyed after
    // TearDown has run.
    std::unique_ptr<Scene> scene;
};

}  // namespace

TEST_F(LabelTest, SizeFollowsTheTextAndIsTheSameOnEveryFrame) {
    // Sizes from the first frame, by name; later frames are held against them, so a size in design
    // units may not depend on the screen's pixels.
    std::map<std::string, Size> first;
    for (Size frame : {Size{480, 320}, Size{960, 640}, Size{720, 1280}, Size{2048, 1536}}) {
        SCOPED_TRACE(::testing::Message() << frame.width << "x" << frame.height);
        // Sets the game up again for this frame, on top of the 960x640 one from SetUp.
        testing_support::setUpGame(frame);
        const Size one = Label::create("Score : 1", "Arial", 12)->contentSize();
        const Size hundred = Label::create("Score : 100", "Arial", 12)->contentSize();
        const Size twoLines = Label::create("Score\n100", "Arial", 12)->contentSize();
        const Size bigger = Label::create("Score : 1", "Arial", 24)->contentSize();
        EXPECT_GT(one.width, 30);
        EXPECT_GT(hundred.width, one.width);
        EXPECT_EQ(hundred.height, one.height);
        EXPECT_GT(one.height, 12);  // a line skip is more than the size
        EXPECT_LT(one.height, 18);
        EXPECT_FLOAT_EQ(twoLines.height, 2 * one.height);
        // The width of broken text is that of its widest line, so "Score" over "100" is narrower
        // than "Score : 100" on one line.
        EXPECT_LT(twoLines.width, hundred.width);
        EXPECT_NEAR(bigger.width, 2 * one.width, 1);

        auto label = Label::create("Score : 1", "Arial", 12);
        // setText has to measure at once: the size is read on the next line with no frame drawn
        // between.
        label->setText("Score : 100");
        EXPECT_EQ(label->contentSize(), hundred);
        EXPECT_EQ(Label::create("", "Arial", 12)->contentSize(), (Size{0, 0}));

        const std::map<std::string, Size> now{{"one", one}, {"hundred", hundred}, {"two", twoLines}};
        // The first pass fills the reference and so compares equal to itself; the other three
        // frames do the real checking, and exactly, with no tolerance.
        if (first.empty()) first = now;
        EXPECT_EQ(now, first);
    }
}

TEST_F(LabelTest, BoxedTextWrapsIntoLinesInsideTheBox) {
    // Unboxed, the sentence is wider than the 130-unit box. Without this the wrapping checks below
    // could pass on text that fits on one line.
    EXPECT_GT(Label::create(kGoal, "Helvetica", 12)->contentSize().width, 130);
    auto* label = show(Label::create(kGoal, "Helvetica", 12, {130, 200}, HAlign::Center, VAlign::Top));
    // With a box given, the content size is the box and not the extent of the text.
    EXPECT_EQ(label->contentSize(), (Size{130, 200}));

    // The box covers frame columns 350..610 and rows 120..520.
    PixelShot shot(scene.get(), "wrapped");
    ASSERT_TRUE(shot.ok());
    // The bounds are used as left, top, right, bottom, with rows counted from the top of the
    // frame; a left of -1 means no ink.
    const auto ink = shot.inkBounds();
    EXPECT_GE(ink[0], 350);
    EXPECT_LE(ink[2], 610);
    EXPECT_GE(ink[1], 120);
    EXPECT_LT(ink[1], 135) << "aligned to the top of the box";
    // Two lines: more than one line skip of ink, less than two.
    const float skip = 2 * Label::create("Level", "Helvetica", 12)->contentSize().height;
    // Ink of n lines spans n - 1 skips plus the height of the letters. With a line height of 14
    // units, skip is 28 rows, so two lines must span more than 28 and less than 56.
    EXPECT_GT(ink[3] - ink[1], skip);
    EXPECT_LT(ink[3] - ink[1], 2 * skip);

    // Centred lines; the strongest pixels are the label's colour.
    int left = 960, right = -1;
    // Scans only the upper 0.7 of the first line's skip, so that letters of the second line cannot
    // widen the range being tested for centring.
    for (int y = ink[1]; y < ink[1] + int(skip * 0.7f); ++y)
        for (int x = 0; x < 960; ++x)
            if (shot.inked(x, y)) left = std::min(left, x), right = std::max(right, x);
    // The label's x of 240 units is column 480 at two pixels to a unit.
    EXPECT_NEAR((left + right) / 2.0, 480, 3);
    // Green is the largest channel of the label's colour, so the pixel with the most green is one
    // fully covered by a letter; partly covered edge pixels are blends and would not match
    // exactly.
    int best = 0;
    testing_support::Rgb strongest;
    for (int y = ink[1]; y <= ink[3]; ++y)
        for (int x = ink[0]; x <= ink[2]; ++x)
            if (const auto c = shot.at(x, y); c.g > best) best = c.g, strongest = c;
    EXPECT_EQ(strongest, (testing_support::Rgb{41, 152, 85}));
}

TEST_F(LabelTest, LinesAlignInsideTheBoxAndLongWordsBreak) {
    struct Case {
        const char* text;
        HAlign align;
        int expectLeft, expectRight;  // frame columns the ink must reach, -1: don't care
    };
    // Box 40 x 100 at (240, 160): frame columns 440..520.
    const Case cases[] = {
        {"ab", HAlign::Left, 440, -1},
        {"ab", HAlign::Right, -1, 520},
        {"Supercalifragilistic", HAlign::Center, -1, -1},
    };
    // Each case shows a fresh label in the same narrow box, and the two bounds checks on the ink
    // hold for all of them whatever the alignment.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        show(Label::create(c.text, "Arial", 12, {40, 100}, c.align, VAlign::Top));
        PixelShot shot(scene.get(), "aligned");
        ASSERT_TRUE(shot.ok());
        const auto ink = shot.inkBounds();
        EXPECT_GE(ink[0], 440);
        EXPECT_LE(ink[2], 520);
        // Three columns of slack, because a letter's ink need not begin exactly where its line
        // does.
        if (c.expectLeft >= 0) {
            EXPECT_LE(ink[0], c.expectLeft + 3);
        }
        if (c.expectRight >= 0) {
            EXPECT_GE(ink[2], c.expectRight - 3);
        }
        // Only the long word has no edge to reach. It has no spaces, so it can stay inside 80
        // columns only by being broken between letters.
        if (c.expectLeft < 0 && c.expectRight < 0) {
            const float skip = 2 * Label::create("S", "Arial", 12)->contentSize().height;
            EXPECT_GT(ink[3] - ink[1], 2 * skip) << "broken into three lines";
        }
    }
}

TEST_F(LabelTest, RasterisedOnlyWhenTheTextOrThePixelDensityChanges) {
    // show() sets position and colour, and the text is changed once more before any drawing, so
    // none of these may count as a raster.
    auto* label = show(Label::create("Score : 0", "Arial", 12));
    label->setText("Score : 1");
    EXPECT_EQ(label->rasterCount(), 0) << "measuring does not rasterise";

    // Constructing the shot draws the scene. The first draw rasterises the text and the second has
    // to reuse the result.
    PixelShot(scene.get(), "count-1");
    PixelShot(scene.get(), "count-2");
    EXPECT_EQ(label->rasterCount(), 1);

    // Setting the text it already has must not discard the raster.
    label->setText("Score : 1");
    label->setColor({255, 0, 0});
    PixelShot red(scene.get(), "count-3");
    EXPECT_EQ(label->rasterCount(), 1);
    const auto ink = red.inkBounds();
    // Stops on a blank shot, whose bounds of -1 would send the loops below outside the image.
    ASSERT_GE(ink[0], 0);
    int reddest = 0;
    for (int y = ink[1]; y <= ink[3]; ++y)
        for (int x = ink[0]; x <= ink[2]; ++x) reddest = std::max(reddest, int(red.at(x, y).r));
    EXPECT_EQ(reddest, 255) << "colour applies without rasterising again";

    label->setText("Score : 2");
    PixelShot(scene.get(), "count-4");
    EXPECT_EQ(label->rasterCount(), 2);

    // Doubling the frame from 960x640 takes the density from two to four pixels a unit, so the
    // unchanged text needs a new raster.
    Director::instance().view()->setScreenSize({1920, 1280});
    PixelShot(scene.get(), "count-5");
    EXPECT_EQ(label->rasterCount(), 3);
}

TEST_F(LabelTest, MissingFontIsSaidOnceAndShowsNothing) {
    ::testing::internal::CaptureStderr();
    auto* label = show(Label::create("Score : 0", "/nowhere/NoSuchFont.ttf", 12));
    label->setText("Score : 1");
    // The box is asked for as 130 by 200, yet the size checked below is zero: without a font, the
    // box does not count either.
    auto boxed = Label::create("Score : 0", "/nowhere/NoSuchFont.ttf", 12, {130, 200});
    PixelShot shot(scene.get(), "no-font");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(label->contentSize(), (Size{0, 0}));
    EXPECT_EQ(boxed->contentSize(), (Size{0, 0}));
    EXPECT_EQ(label->rasterCount(), 0);
    // Makes sure the shot itself worked, so that the missing ink below is the label's doing.
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.inkBounds()[0], -1);
    // Two texts, a second label and a draw all met the same missing font, and together they may
    // write one line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("NoSuchFont.ttf"), std::string::npos);
}

TEST_F(LabelTest, FamiliesDrawInTheFontsShippedWithTheGame) {
    const std::string shipped =
        std::string(HUEMUNCH_BUILD_RESOURCES) + "/fonts/LiberationSans-Regular.ttf";
    ASSERT_TRUE(std::filesystem::exists(shipped));
    auto& fonts = FontLibrary::instance();
    EXPECT_EQ(fonts.fileFor("Arial"), shipped);
    EXPECT_EQ(fonts.fileFor("Helvetica"), shipped);
    EXPECT_EQ(fonts.fileFor("helvetica"), shipped) << "family names match in any case";

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fonts.fileFor("Comic Sans MS"), shipped) << "the table's default";
    // The result is ignored; the second lookup is here to show that it adds no line to the
    // captured output.
    fonts.fileFor("Comic Sans MS");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;

    // The table follows the resource root; a root without one draws no text.
    Resources::instance().setRootDirectory(testing_support::scratchFolder("no-fonts"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Label::create("Level", "Arial", 20)->contentSize(), (Size{0, 0}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("fonts.txt"), std::string::npos);
    // Puts the shipped root back. The size checked next is above zero only if the failed lookup
    // was not remembered.
    Resources::instance().setRootDirectory(HUEMUNCH_BUILD_RESOURCES);
    EXPECT_GT(Label::create("Level", "Arial", 20)->contentSize().width, 0);

    // Nothing in the process asks the system which fonts it has.
    PixelShot(scene.get(), "drawn");
    // Visits each object loaded in the process; returning 0 from the callback keeps the walk going
    // to the last one.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void*) {
            EXPECT_EQ(std::string(info->dlpi_name).find("libfontconfig"), std::string::npos)
                << info->dlpi_name;
            return 0;
        },
        nullptr);
}

// Lines are broken once, at the measuring size, and drawn at the screen's
// pixel size; where hinting makes a line come out wider than the box in
// pixels, its first and last letters must not be cut off by the box.
TEST_F(LabelTest, WrappedLinesKeepTheirEndsAtEveryScale) {
    const struct {
        const char* text;
        float size;
    } paragraphs[] = {
        {"You Have to Match Color of Candy and Monster. Touch Down for Purple Monster  and leave for Green.", 10},
        {"You Have to Match Color of Candy and Monster. Touch Down on Right side for Orange Monster , Touch "
         "Down on Left side for Purple Moster and leave for Green.",
         10},
        {kGoal, 12},
    };
    // Many of these frames give a scale that is not a whole number, where a line's pixel width can
    // differ from its measured width times the scale.
    for (Size frame : {Size{960, 640}, Size{1280, 720}, Size{1024, 768}, Size{1280, 800}, Size{2400, 1080},
                       Size{720, 1280}, Size{1366, 768}, Size{1600, 900}, Size{800, 480}}) {
        testing_support::setUpGame(frame);
        // designToScreen turns the y axis over, so the top of the box is 160 + 100 in design
        // units. In the 960x640 frame the corners come out as (350, 120) and (610, 520).
        const View& view = *Director::instance().view();
        // The box of a label centred at (240, 160), in frame pixels.
        const Vec2 topLeft = view.designToScreen({240 - 65, 160 + 100});
        const Vec2 bottomRight = view.designToScreen({240 + 65, 160 - 100});
        for (const auto& p : paragraphs) {
            SCOPED_TRACE(::testing::Message() << frame.width << "x" << frame.height << ": " << p.text);
            show(Label::create(p.text, "Helvetica", p.size, {130, 200}, HAlign::Center, VAlign::Top));
            PixelShot shot(scene.get(), "ends");
            ASSERT_TRUE(shot.ok());
            const auto ink = shot.inkBounds();
            // A blank shot would have a left bound of -1 and be reported as a cut letter; it stops
            // here instead.
            ASSERT_GE(ink[0], 0);
            // A letter cut by the box leaves ink on its outermost columns.
            EXPECT_GT(ink[0], int(std::lround(topLeft.x))) << "cut at the left";
            // bottomRight.x is the first column past the box. At 960x640 that is 610, the box's
            // last column is 609, and ink may reach 608 at most.
            EXPECT_LT(ink[2], int(std::lround(bottomRight.x)) - 1) << "cut at the right";
            EXPECT_GT(ink[1], int(std::lround(topLeft.y)));
        }
    }
}
