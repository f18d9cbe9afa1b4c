// Pictures, sprites, the progress bar and the renderer, checked on the pixels
// of offscreen screenshots.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include <SDL_image.h>

#include "engine/FirstFramePictures.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/ProgressBar.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/View.h"
#include "support/GameFixture.h"
#include "support/PixelShot.h"

using namespace engine;
using testing_support::PixelShot;
using testing_support::Rgb;

namespace {

const Rgb kBlack{0, 0, 0};
const Rgb kRed{200, 0, 0};
const Rgb kGreen{0, 200, 0};
const Rgb kBlue{0, 0, 200};
const Rgb kYellow{200, 200, 0};

// Linear filtering may move a channel by a step or two.
::testing::AssertionResult near(Rgb actual, Rgb expected) {
    auto close = [](int a, int b) { return std::abs(a - b) <= 4; };
    if (close(actual.r, expected.r) && close(actual.g, expected.g) && close(actual.b, expected.b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "(" << int(actual.r) << "," << int(actual.g) << "," << int(actual.b) << ") instead of ("
           << int(expected.r) << "," << int(expected.g) << "," << int(expected.b) << ")";
}

// The tests' own pictures, two pixels per design unit:
//   fx/stripes.png  480 x 320, red below x 150, green to 330, blue beyond
//   fx/halves.png   100 x 10, red left half, blue right half
//   fx/levels.png   100 x 10, green lower half, yellow upper half
//   fx/solid.png    10 x 10, yellow
//   fx/wide.png     960 x 320, red below x 200, green to 760, blue beyond
//   fx/broken.png   a PNG header and nothing decodable after it
//   a/same.png 10 x 10, b/same.png 30 x 30, b/only-b.png
std::string pictureRoot() {
    static const std::string root = [] {
        using testing_support::writeBandPicture;
        const std::string dir = testing_support::scratchFolder("pictures");
        for (const char* sub : {"fx", "a", "b"}) std::system(("mkdir -p '" + dir + "/" + sub + "'").c_str());
        writeBandPicture(dir + "/fx/stripes.png", {480, 320}, 2,
                         {{0, kRed}, {150, kGreen}, {330, kBlue}});
        writeBandPicture(dir + "/fx/halves.png", {100, 10}, 2, {{0, kRed}, {50, kBlue}});
        writeBandPicture(dir + "/fx/levels.png", {100, 10}, 2, {{0, kGreen}, {5, kYellow}}, true);
        writeBandPicture(dir + "/fx/solid.png", {10, 10}, 2, {{0, kYellow}});
        writeBandPicture(dir + "/fx/wide.png", {960, 320}, 2, {{0, kRed}, {200, kGreen}, {760, kBlue}});
        writeBandPicture(dir + "/a/same.png", {10, 10}, 2, {{0, kRed}});
        writeBandPicture(dir + "/b/same.png", {30, 30}, 2, {{0, kBlue}});
        writeBandPicture(dir + "/b/only-b.png", {10, 10}, 2, {{0, kBlue}});
        // A real header (so it has a size) followed by garbage.
        std::ifstream in(dir + "/fx/solid.png", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        std::ofstream out(dir + "/fx/broken.png", std::ios::binary);
        out << bytes.substr(0, 33) << std::string(64, '\x5a');
        return dir;
    }();
    return root;
}

void useTestPictures(std::vector<std::string> folders = {"fx"}) {
    auto& resources = Resources::instance();
    resources.clear();
    resources.setRootDirectory(pictureRoot());
    resources.setSearchPaths(std::move(folders));
    Director::instance().setContentScaleFactor(2);
}

Sprite* addSprite(Node* parent, const std::string& picture, Vec2 at) {
    auto* sprite = parent->addChild(Sprite::create(picture));
    sprite->setPosition(at);
    return sprite;
}

class RenderTest : public ::testing::Test {
protected:
    void start(Size frame) {
        testing_support::setUpGame(frame);
        useTestPictures();
        scene = Scene::create();
    }
    void SetUp() override { start({960, 640}); }
    void TearDown() override { testing_support::tearDownGame(); }

    std::unique_ptr<Scene> scene;
};

}  // namespace

TEST(PictureSizeTest, ContentSizeIsTheSameInEveryResourceFolder) {
    struct Case {
        Size frame;
        const char* folder;
    };
    for (const Case& c : {Case{{480, 320}, "sd"}, Case{{1280, 720}, "hd1"}, Case{{2048, 1536}, "hd2"}}) {
        SCOPED_TRACE(c.folder);
        testing_support::setUpGame(c.frame);
        struct Expected {
            const char* name;
            Size size;
        };
        for (const Expected& e : {Expected{"monster-1.png", {50, 70}}, Expected{"pBackground.png", {480, 320}}}) {
            SCOPED_TRACE(e.name);
            EXPECT_NE(Resources::instance().fullPath(e.name).find(std::string("/") + c.folder + "/"),
                      std::string::npos);
            const Size size = Sprite::create(e.name)->contentSize();
            EXPECT_NEAR(size.width, e.size.width, 0.01);
            EXPECT_NEAR(size.height, e.size.height, 0.01);
        }
        testing_support::tearDownGame();
    }
}

TEST_F(RenderTest, FirstFolderOfTheSearchListWinsAndPixelsWaitForDrawing) {
    useTestPictures({"a", "b"});
    auto& resources = Resources::instance();
    Picture* same = resources.picture("same.png");
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->pixelWidth, 20);
    EXPECT_EQ(same->surface, nullptr) << "only the header is read for the size";
    ASSERT_NE(resources.surface(*same), nullptr);
    EXPECT_EQ(same->surface->w, 20);
    EXPECT_NE(resources.picture("only-b.png"), nullptr);

    // A new list is seen at once; what was handed out stays valid until clear().
    resources.setSearchPaths({"b", "a"});
    EXPECT_EQ(Sprite::create("same.png")->contentSize(), (Size{30, 30}));
    EXPECT_EQ(same->pixelWidth, 20);
    EXPECT_EQ(same->surface->w, 20);
}

TEST_F(RenderTest, MissingOrBrokenPictureIsSaidOnceAndDrawsNothing) {
    ::testing::internal::CaptureStderr();
    auto* missing = addSprite(scene.get(), "nope.png", {240, 160});
    addSprite(scene.get(), "nope.png", {100, 100});
    EXPECT_EQ(missing->contentSize(), (Size{0, 0}));
    EXPECT_EQ(Resources::instance().contentSizeOf("nope.png"), (Size{0, 0}));
    EXPECT_EQ(Resources::instance().picture("nope.png"), nullptr);
    EXPECT_EQ(ProgressBar::create(Sprite::create("nope.png")), nullptr);

    // The header gives the size; the pixels fail when first drawn.
    auto* broken = addSprite(scene.get(), "broken.png", {240, 160});
    EXPECT_EQ(broken->contentSize(), (Size{10, 10}));
    PixelShot first(scene.get(), "broken-1");
    PixelShot second(scene.get(), "broken-2");
    const std::string err = ::testing::internal::GetCapturedStderr();

    ASSERT_TRUE(first.ok() && second.ok());
    EXPECT_EQ(second.inkBounds()[0], -1) << "nothing drawn";
    std::istringstream lines(err);
    std::vector<std::string> said;
    // The PNG decoder may add lines of its own.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("huemunch:", 0) == 0) said.push_back(line);
    ASSERT_EQ(said.size(), 2u) << err;
    EXPECT_EQ(said[0], "huemunch: missing picture nope.png");
    EXPECT_NE(said[1].find("broken.png"), std::string::npos);
}

TEST_F(RenderTest, PictureOnItsWayHasItsSizeAtOnceAndIsDrawnOnlyOnceItArrives) {
    useTestPictures({"a", "b"});
    auto& resources = Resources::instance();
    const std::string file = pictureRoot() + "/b/later.png";
    std::remove(file.c_str());
    resources.expectPicture("b/later.png", 40, 20);

    ::testing::internal::CaptureStderr();
    auto* later = addSprite(scene.get(), "later.png", {240, 160});
    EXPECT_EQ(later->contentSize(), (Size{20, 10})) << "laid out as it will be drawn";
    Picture* picture = resources.picture("later.png");
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(resources.isPending(*picture));
    EXPECT_EQ(resources.surface(*picture), nullptr);
    PixelShot waiting(scene.get(), "later-waiting");
    ASSERT_TRUE(waiting.ok());
    EXPECT_EQ(waiting.inkBounds()[0], -1) << "nothing of it drawn before it is there";
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "on its way is not missing";

    // The file arrives, of the size announced.
    testing_support::writeBandPicture(file, {40, 20}, 1, {{0, kBlue}});
    EXPECT_FALSE(resources.isPending(*picture));
    PixelShot arrived(scene.get(), "later-arrived");
    ASSERT_TRUE(arrived.ok());
    EXPECT_TRUE(near(arrived.at(480, 320), kBlue));
    EXPECT_EQ(later->contentSize(), (Size{20, 10}));
    std::remove(file.c_str());
}

TEST_F(RenderTest, ScreenshotShowsPicturesAtTheirFramePixels) {
    // 960 x 640: two pixels per unit, origin (0, 0); y grows upwards.
    auto* stripes = addSprite(scene.get(), "stripes.png", {240, 160});
    addSprite(scene.get(), "solid.png", {100, 50});   // frame 190..210 x 530..550
    addSprite(stripes, "solid.png", {400, 300});       // a child, over its parent
    auto* hidden = scene->addChild(Node::create());
    hidden->setVisible(false);
    addSprite(hidden, "solid.png", {400, 250});        // hidden with its parent
    addSprite(scene.get(), "solid.png", {std::nanf(""), 1e30f});  // bad input draws nothing

    PixelShot shot(scene.get(), "placement");
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot.width(), 960);
    ASSERT_EQ(shot.height(), 640);
    struct Probe {
        int x, y;
        Rgb colour;
    };
    for (const Probe& p : {Probe{200, 540, kYellow}, Probe{186, 540, kRed}, Probe{200, 526, kRed},
                           Probe{480, 320, kGreen}, Probe{900, 320, kBlue}, Probe{800, 40, kYellow},
                           Probe{800, 140, kBlue}}) {
        EXPECT_TRUE(near(shot.at(p.x, p.y), p.colour)) << "at " << p.x << "," << p.y;
    }
}

TEST_F(RenderTest, TallFrameShowsTheMiddleOfTheDesignArea) {
    // 720 x 1280: scale 4, visible x from 150 to 330, the green stripe only.
    start({720, 1280});
    useTestPictures();
    addSprite(scene.get(), "stripes.png", {240, 160});
    addSprite(scene.get(), "solid.png", {240, 160});  // frame 340..380 around the centre

    PixelShot shot(scene.get(), "tall");
    ASSERT_TRUE(shot.ok());
    for (int x = 2; x < 720; x += 40) EXPECT_TRUE(near(shot.at(x, 900), kGreen)) << "x " << x;
    EXPECT_TRUE(near(shot.at(717, 900), kGreen));
    EXPECT_TRUE(near(shot.at(360, 640), kYellow));
    EXPECT_TRUE(near(shot.at(343, 640), kYellow));
    EXPECT_TRUE(near(shot.at(336, 640), kGreen));
}

TEST_F(RenderTest, BackdropCoversTheScreenBesideTheFrameAndNothingElseDoes) {
    // The stripes (960 x 640 pixels), 480 x 320 units where the sprite
    // stands, fall short of the screen's edges: they are drawn larger about
    // the same centre, to cover the screen. The frame shows the design area
    // as always, and pictures half beyond the visible area are still cut at
    // the frame's edges.
    struct Case {
        Size screen;
        int x, y;  // a pixel beside the frame
        Rgb beside;
    };
    // 2400 x 1080: covered at 2.5 pixels a pixel, the frame 1920 wide at x 240.
    // 1080 x 2400: covered at 3.75 (3600 wide, from x -1260), the frame at y 240.
    for (const Case& c : {Case{{2400, 1080}, 100, 540, kRed}, Case{{2400, 1080}, 2300, 540, kBlue},
                          Case{{1080, 2400}, 540, 100, kGreen}}) {
        SCOPED_TRACE(::testing::Message() << c.screen.width << "x" << c.screen.height);
        start(c.screen);
        const View& view = *Director::instance().view();
        const Vec2 origin = view.visibleOrigin();
        const Size visible = view.visibleSize();
        const Vec2 left{origin.x, 160}, top{240, origin.y + visible.height};
        addSprite(scene.get(), "stripes.png", {240, 160})->setBackdrop(true);
        addSprite(scene.get(), "solid.png", left);
        addSprite(scene.get(), "solid.png", top);
        PixelShot shot(scene.get(), "backdrop");
        ASSERT_TRUE(shot.ok());
        EXPECT_TRUE(near(shot.at(c.x, c.y), c.beside)) << "beside the frame";
        const Vec2 l = view.designToScreen(left), t = view.designToScreen(top);
        EXPECT_TRUE(near(shot.at(int(l.x) + 2, int(l.y)), kYellow)) << "inside the left edge";
        EXPECT_TRUE(near(shot.at(int(t.x), int(t.y) + 2), kYellow)) << "inside the top edge";
        if (view.frameOrigin().x > 0) {
            EXPECT_FALSE(near(shot.at(int(l.x) - 3, int(l.y)), kYellow)) << "beside the left edge";
        }
        if (view.frameOrigin().y > 0) {
            EXPECT_FALSE(near(shot.at(int(t.x), int(t.y) - 3), kYellow)) << "above the top edge";
        }
        testing_support::tearDownGame();
    }
    // A backdrop picture of its own, big enough, stands where the sprite puts
    // it at the frame's scale (4 pixels a unit from x 240): wide.png's green
    // reaches 40 units (160 pixels) beyond the design area on either side.
    start({2400, 1080});
    addSprite(scene.get(), "solid.png", {240, 160})->setBackdrop(true, "wide.png");
    {
        PixelShot shot(scene.get(), "backdrop-own");
        ASSERT_TRUE(shot.ok());
        EXPECT_TRUE(near(shot.at(235, 540), kGreen));
        EXPECT_TRUE(near(shot.at(90, 540), kGreen));
        EXPECT_TRUE(near(shot.at(70, 540), kRed));
        EXPECT_TRUE(near(shot.at(2165, 540), kGreen));
        EXPECT_TRUE(near(shot.at(2310, 540), kGreen));
        EXPECT_TRUE(near(shot.at(2330, 540), kBlue));
    }
    testing_support::tearDownGame();
    // Without a backdrop the sides stay dark.
    start({2400, 1080});
    addSprite(scene.get(), "stripes.png", {240, 160});
    PixelShot shot(scene.get(), "no-backdrop");
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(shot.at(100, 540), kBlack);
    EXPECT_TRUE(near(shot.at(300, 540), kRed));
}

TEST_F(RenderTest, NeighbouringPicturesLeaveNoSeam) {
    // Scale 8/3 with a visible origin of (0, 25): edges fall between pixels.
    start({1280, 720});
    useTestPictures();
    for (int i = 0; i < 4; ++i) addSprite(scene.get(), "solid.png", {100.3f + 10.0f * i, 160});
    PixelShot shot(scene.get(), "seams");
    ASSERT_TRUE(shot.ok());
    const int row = 360;  // y = 160
    const int left = int(95.3 * 8 / 3) + 1;
    const int right = int(135.3 * 8 / 3) - 1;
    for (int x = left; x <= right; ++x) EXPECT_TRUE(near(shot.at(x, row), kYellow)) << "x " << x;
}

TEST_F(RenderTest, ProgressBarShowsThePartGivenByThePercentage) {
    // A bar centred at (240, 160): frame 380..580 x 310..330, quarters 50 px wide.
    // Sampled a little above and a little below its middle.
    using Quarters = std::array<Rgb, 4>;
    const Quarters none{kBlack, kBlack, kBlack, kBlack};
    const Quarters halves{kRed, kRed, kBlue, kBlue};
    const Quarters green{kGreen, kGreen, kGreen, kGreen};
    const Quarters yellow{kYellow, kYellow, kYellow, kYellow};
    struct Case {
        const char* picture;
        float percentage;
        Vec2 midpoint;
        Vec2 rate;
        Quarters top;
        Quarters bottom;
    };
    const Case cases[] = {
        {"halves.png", 100, {0, 0}, {1, 0}, halves, halves},
        {"halves.png", 50, {0, 0}, {1, 0}, {kRed, kRed, kBlack, kBlack}, {kRed, kRed, kBlack, kBlack}},
        {"halves.png", 0, {0, 0}, {1, 0}, none, none},
        {"halves.png", 25, {1, 0}, {1, 0}, {kBlack, kBlack, kBlack, kBlue}, {kBlack, kBlack, kBlack, kBlue}},
        {"halves.png", 50, {0.5f, 0}, {1, 0}, {kBlack, kRed, kBlue, kBlack}, {kBlack, kRed, kBlue, kBlack}},
        // upwards from the bottom edge
        {"levels.png", 100, {0, 0}, {0, 1}, yellow, green},
        {"levels.png", 50, {0, 0}, {0, 1}, none, green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.picture << " " << c.percentage << "% from ("
                                          << c.midpoint.x << "," << c.midpoint.y << ") along ("
                                          << c.rate.x << "," << c.rate.y << ")");
        auto frame = Scene::create();
        auto bar = ProgressBar::create(Sprite::create(c.picture));
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->contentSize(), (Size{100, 10}));
        bar->setType(ProgressBar::Type::Bar);
        bar->setMidpoint(c.midpoint);
        bar->setBarChangeRate(c.rate);
        bar->setPercentage(c.percentage);
        bar->setPosition(240, 160);
        frame->addChild(std::move(bar));
        PixelShot shot(frame.get(), "bar");
        ASSERT_TRUE(shot.ok());
        for (int q = 0; q < 4; ++q) {
            EXPECT_TRUE(near(shot.at(405 + 50 * q, 314), c.top[q])) << "quarter " << q << " top";
            EXPECT_TRUE(near(shot.at(405 + 50 * q, 323), c.bottom[q])) << "quarter " << q << " bottom";
        }
    }
}

namespace {

// Noise, so that every pixel the filter gets wrong shows; RGBA with runs of
// clear, opaque and half clear pixels, or RGB.
void writeNoisePicture(const std::string& path, int w, int h, bool alpha, unsigned seed) {
    std::mt19937 random(seed);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w * 4; ++x) row[x] = Uint8(random());
        for (int x = 0; x < w; ++x) {
            const int band = (x / 3 + y / 2) % 4;
            if (band < 3) row[x * 4 + 3] = band == 0 ? 0 : band == 1 ? 255 : 128;
        }
    }
    SDL_Surface* out = alpha ? s : SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGB24, 0);
    IMG_SavePNG(out, path.c_str());
    if (out != s) SDL_FreeSurface(out);
    SDL_FreeSurface(s);
}

// A picture too big for a screenshot to hold decoded: smooth runs that
// compress well, broken by steps and by alpha that varies.
void writeBigPicture(const std::string& path, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = Uint8(x * 3 + y);
            row[x * 4 + 1] = Uint8((x / 7) * 29 + y * 2);
            row[x * 4 + 2] = Uint8(y * 5 - x);
            row[x * 4 + 3] = Uint8((x + y) % 97 < 40 ? 255 : (x * y) % 251);
        }
    }
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

// A picture of a kind the renderer leaves to SDL_image.
void writePalettePicture(const std::string& path) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 16, 12, 8, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[2] = {{250, 40, 40, 255}, {40, 40, 250, 255}};
    SDL_SetPaletteColors(s->format->palette, colours, 0, 2);
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) static_cast<Uint8*>(s->pixels)[y * s->pitch + x] = Uint8((x + y) % 2);
    IMG_SavePNG(s, path.c_str());
    SDL_FreeSurface(s);
}

// Pixels of `window` that differ from a screenshot of `scene`; -1 when none
// could be taken. `inked` counts the screenshot's pixels that are not black.
int differingFromScreenshot(Node* scene, const SDL_Surface* window, int* inked = nullptr) {
    const std::string path = testing_support::scratchFolder("shots") + "/window.png";
    if (!Renderer::renderToPng(scene, *Director::instance().view(), path)) return -1;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return -1;
    SDL_Surface* shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (!shot || shot->w != window->w || shot->h != window->h) return -1;
    int differing = 0, ink = 0;
    for (int y = 0; y < shot->h; ++y) {
        const auto* a = reinterpret_cast<const Uint32*>(static_cast<Uint8*>(shot->pixels) + y * shot->pitch);
        const auto* b = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(window->pixels) + y * window->pitch);
        for (int x = 0; x < shot->w; ++x) {
            differing += a[x] != b[x];
            ink += (a[x] & 0xffffff) != 0;
        }
    }
    SDL_FreeSurface(shot);
    if (inked) *inked = ink;
    return differing;
}

}  // namespace

TEST_F(RenderTest, WindowsSoftwareRendererDrawsWhatScreenshotsShow) {
    // Screenshots scale what shows straight from the decoded part of each
    // picture; a window with SDL's software renderer keeps scaled textures
    // from frame to frame. Both have to give SDL's own pixels, frame after
    // frame, while things move, fill and change colour.
    const std::string fx = pictureRoot() + "/fx";
    writeNoisePicture(fx + "/noise-rgba.png", 37, 23, true, 1);
    writeNoisePicture(fx + "/noise-rgb.png", 300, 200, false, 2);
    writeNoisePicture(fx + "/noise-bar.png", 90, 14, true, 3);
    writePalettePicture(fx + "/palette.png");
    for (const Size frame : {Size{960, 640}, Size{1280, 720}, Size{720, 1280}, Size{320, 480},
                             Size{2400, 1080}}) {
        SCOPED_TRACE(::testing::Message() << frame.width << "x" << frame.height);
        start(frame);
        auto* back = addSprite(scene.get(), "noise-rgb.png", {120, 250});
        back->setBackdrop(true);  // covers the screen beyond 16:9
        auto* mover = addSprite(scene.get(), "noise-rgba.png", {160, 160});
        addSprite(scene.get(), "noise-rgba.png", {472.3f, 4.1f});
        addSprite(back, "noise-rgba.png", {20, 30});
        addSprite(scene.get(), "palette.png", {300, 200});
        auto* bar = scene->addChild(ProgressBar::create(Sprite::create("noise-bar.png")));
        ASSERT_NE(bar, nullptr);
        bar->setType(ProgressBar::Type::Bar);
        bar->setMidpoint({0, 0});
        bar->setBarChangeRate({1, 0});
        bar->setPosition(240, 100);
        auto* label = scene->addChild(Label::create("Hue 42", "Arial", 14));
        label->setPosition(250.3f, 140.6f);

        const auto& view = *Director::instance().view();
        SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, int(frame.width), int(frame.height), 32,
                                                             SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(window);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        {
            Renderer renderer(sdl, view);
            for (int i = 0; i < 6; ++i) {
                SCOPED_TRACE(::testing::Message() << "frame " << i);
                mover->setPosition(160 + 0.37f * float(i), 160 - 0.61f * float(i));
                bar->setPercentage(float(i % 4) * 30);
                label->setColor({Uint8(255 - 40 * i), 200, Uint8(40 * i)});
                if (i == 4) label->setText("Hue 43");
                renderer.drawScene(scene.get());
                SDL_RenderFlush(sdl);

                int inked = 0;
                EXPECT_EQ(differingFromScreenshot(scene.get(), window, &inked), 0);
                EXPECT_GT(inked, window->w * window->h / 20);
            }
        }
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(window);
        testing_support::tearDownGame();
    }
}

TEST_F(RenderTest, ScreenshotsDrawBigPicturesAsTheyAreDecoded) {
    // Too big to hold decoded: a screenshot scales the rows as they come out
    // of the decoder, and the window keeps only its copy scaled as it was
    // decoded; both give the same pixels.
    const std::string fx = pictureRoot() + "/fx";
    writeBigPicture(fx + "/big.png", 2000, 1200);
    for (const Size frame : {Size{720, 1280}, Size{1280, 720}}) {
        SCOPED_TRACE(::testing::Message() << frame.width << "x" << frame.height);
        start(frame);
        Director::instance().setContentScaleFactor(6.4f);  // 312.5 x 187.5 units
        addSprite(scene.get(), "big.png", {200.25f, 120.5f});
        addSprite(scene.get(), "solid.png", {250, 150});  // over it

        SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, int(frame.width), int(frame.height), 32,
                                                             SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(window);
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        {
            Renderer renderer(sdl, *Director::instance().view());
            renderer.drawScene(scene.get());
            SDL_RenderFlush(sdl);
        }
        int inked = 0;
        EXPECT_EQ(differingFromScreenshot(scene.get(), window, &inked), 0);
        EXPECT_GT(inked, window->w * window->h / 4);
        SDL_DestroyRenderer(sdl);
        SDL_FreeSurface(window);
        testing_support::tearDownGame();
    }

    // One that breaks off halfway is said once; the screenshot is still taken.
    std::ifstream in(fx + "/big.png", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::ofstream(fx + "/big-cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    start({720, 1280});
    Director::instance().setContentScaleFactor(6.4f);
    addSprite(scene.get(), "big-cut.png", {240, 160});
    ::testing::internal::CaptureStderr();
    PixelShot first(scene.get(), "cut-1");
    PixelShot second(scene.get(), "cut-2");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first.ok() && second.ok());
    std::istringstream lines(err);
    int said = 0;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("huemunch:", 0) == 0) {
            ++said;
            EXPECT_NE(line.find("big-cut.png"), std::string::npos) << line;
        }
    EXPECT_EQ(said, 1) << err;
}

TEST_F(RenderTest, PicturesDecodedAheadOnAnotherThreadDrawTheSamePixels) {
    // The window decodes its first frame's pictures while SDL makes the
    // renderer: each drawn at one size straight to that size, so the big one
    // is never held whole; one drawn at two sizes whole.
    const std::string fx = pictureRoot() + "/fx";
    writeBigPicture(fx + "/big.png", 2000, 1200);
    writeNoisePicture(fx + "/noise-rgba.png", 37, 23, true, 1);
    writeNoisePicture(fx + "/noise-rgb.png", 300, 200, false, 2);
    start({1280, 720});
    Director::instance().setContentScaleFactor(6.4f);
    addSprite(scene.get(), "big.png", {200.25f, 120.5f});
    addSprite(scene.get(), "noise-rgb.png", {60, 60});
    addSprite(scene.get(), "noise-rgba.png", {160, 160});
    addSprite(scene.get(), "noise-rgba.png", {300, 200})->setContentSize({20, 12});
    const auto& view = *Director::instance().view();

    {
        FirstFramePictures ahead(Renderer::picturesDrawn(scene.get(), view));
        std::thread([&] { ahead.decode(); }).join();
        const auto decoded = ahead.take();
        ASSERT_EQ(decoded.size(), 3u);
        for (const auto& d : decoded) {
            SCOPED_TRACE(d.picture->name);
            if (d.picture->name == "noise-rgba.png") {
                EXPECT_FALSE(d.scaled);
                EXPECT_EQ(d.surface->w, 37);
            } else {
                EXPECT_TRUE(d.scaled);
                EXPECT_EQ(d.surface->w, d.at.dst.w);
                EXPECT_EQ(d.surface->h, d.at.dst.h);
                EXPECT_LT(d.surface->w, d.picture->pixelWidth);
            }
            SDL_FreeSurface(d.surface);
        }
    }

    FirstFramePictures ahead(Renderer::picturesDrawn(scene.get(), view));
    std::thread decoding([&] { ahead.decode(); });
    SDL_Surface* window = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(window);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    decoding.join();
    {
        Renderer renderer(sdl, view);
        renderer.takeDecoded(ahead);
        // Nothing left that anyone would have to free.
        EXPECT_TRUE(ahead.take().empty());
        renderer.drawScene(scene.get());
        SDL_RenderFlush(sdl);
    }
    int inked = 0;
    EXPECT_EQ(differingFromScreenshot(scene.get(), window, &inked), 0);
    EXPECT_GT(inked, window->w * window->h / 4);
    SDL_DestroyRenderer(sdl);
    SDL_FreeSurface(window);
}
