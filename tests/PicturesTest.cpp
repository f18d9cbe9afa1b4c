// The game's pictures as rasterised into the build's resource folders: every
// picture the game asks for is there at the right size, the three colours stay
// told apart without colour vision, the green labels stay readable on the
// background, and the animations read as motion.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numbers>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- pictures

struct Rgba {
    double r, g, b, a;  // sRGB-encoded channels and alpha, 0..1
};

class Picture {
public:
    explicit Picture(const fs::path& path) {
        SDL_Surface* raw = IMG_Load(path.string().c_str());
        if (!raw) return;
        surface_ = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(raw);
    }
    ~Picture() { SDL_FreeSurface(surface_); }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    bool ok() const { return surface_ != nullptr; }
    int width() const { return surface_->w; }
    int height() const { return surface_->h; }
    Rgba at(int x, int y) const {
        const auto* p = static_cast<const std::uint8_t*>(surface_->pixels) + y * surface_->pitch + x * 4;
        return {p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    }

private:
    SDL_Surface* surface_ = nullptr;
};

struct Folder {
    const char* name;
    int tenthsPerUnit;  // pixels per design unit, in tenths
};
constexpr std::array<Folder, 3> kFolders{{{"sd", 15}, {"hd1", 32}, {"hd2", 64}}};

fs::path resource(const char* folder, const std::string& name) {
    return fs::path(HUEMUNCH_BUILD_RESOURCES) / folder / name;
}

// Every picture the game asks for, with its size in design units, a whole
// number of pixels in every folder. Layouts elsewhere in the game are built
// around these sizes: the mode column's buttons are 80 high so that, placed
// by their own height, their drawings stand above the 16:9 cut, and the
// monster, its fire and its bombs carry the same blank below their drawings.
struct Named {
    std::string name;
    int w, h;
};

std::vector<Named> gamePictures() {
    std::vector<Named> all = {{"pBackground.png", 480, 320}, {"bar.png", 70, 10}, {"live.png", 10, 10},
                              {"lock.png", 20, 20},          {"Levelbtn.png", 40, 30}};
    for (int n = 1; n <= 3; ++n) {
        all.push_back({"monster-" + std::to_string(n) + ".png", 50, 70});
        all.push_back({"candy-" + std::to_string(n) + ".png", 20, 20});
        for (const char* side : {"L", "M"})
            for (int frame = 1; frame <= 2; ++frame)
                all.push_back({"pngs/" + std::string(side) + "-" + std::to_string(n) + "-fire-" +
                                   std::to_string(frame) + ".png",
                               30, 60});
    }
    for (int frame = 0; frame <= 4; ++frame) {
        all.push_back({"pngs/Monster_1_bomb_blast-" + std::to_string(frame) + ".png", 60, 80});
        all.push_back({"pngs/Monster_4_bomb_blast-" + std::to_string(frame) + ".png", 60, 80});
        all.push_back({"pngs/Monster_2_bomb_blast-" + std::to_string(frame + 1) + ".png", 60, 80});
    }
    for (const char* button : {"play.png", "scores.png", "Leaderboard.png", "Quickrun.png", "classic.png",
                               "casual.png"})
        all.push_back({button, 140, 80});
    for (const char* button : {"continue.png", "Mainmenu.png"}) all.push_back({button, 140, 50});
    all.push_back({"yes.png", 100, 40});
    all.push_back({"No.png", 100, 40});
    all.push_back({"panelBack.png", 16, 16});
    return all;
}

// The width and height attributes of the <svg> element of a picture's source.
bool sourceUnits(const std::string& png, int& w, int& h) {
    fs::path svg = fs::path(HUEMUNCH_SOURCE_DIR) / "assets" / png;
    svg.replace_extension(".svg");
    std::ifstream in(svg);
    std::stringstream text;
    text << in.rdbuf();
    std::smatch tag, m;
    const std::string s = text.str();
    if (!std::regex_search(s, tag, std::regex("<svg[^>]*>"))) return false;
    const std::string t = tag.str();
    if (!std::regex_search(t, m, std::regex("\\swidth=\"([0-9]+)\""))) return false;
    w = std::stoi(m[1]);
    if (!std::regex_search(t, m, std::regex("\\sheight=\"([0-9]+)\""))) return false;
    h = std::stoi(m[1]);
    return true;
}

class PicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { IMG_Init(IMG_INIT_PNG); }
    static void TearDownTestSuite() { IMG_Quit(); }
};

TEST_F(PicturesTest, EveryPictureIsInEveryFolderAtItsDensity) {
    for (const Named& p : gamePictures()) {
        SCOPED_TRACE(p.name);
        int w = 0, h = 0;
        ASSERT_TRUE(sourceUnits(p.name, w, h)) << "no usable source for " << p.name;
        EXPECT_EQ(w, p.w);
        EXPECT_EQ(h, p.h);
        for (const Folder& f : kFolders) {
            SCOPED_TRACE(f.name);
            Picture pic(resource(f.name, p.name));
            ASSERT_TRUE(pic.ok()) << IMG_GetError();
            // ceil(units x density), in whole tenths so that 50 x 3.2 stays 160
            EXPECT_EQ(pic.width(), (w * f.tenthsPerUnit + 9) / 10);
            EXPECT_EQ(pic.height(), (h * f.tenthsPerUnit + 9) / 10);
        }
    }
}

// ---------------------------------------------------------------- colour science

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

double toLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

Vec3 apply(const Mat3& m, const Vec3& v) {
    Vec3 out{};
    for (int i = 0; i < 3; ++i) out[i] = std::clamp(m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2], 0.0, 1.0);
    return out;
}

// Dichromat simulation in linear RGB: Machado, Oliveira and Fernandes, "A
// Physiologically-based Model for Simulation of Color Vision Deficiency"
// (IEEE TVCG 15(6), 2009), the matrices for severity 1.0. Greyscale is the
// luminance row of sRGB for every channel.
struct Vision {
    const char* name;
    Mat3 m;
};
const std::array<Vision, 5> kVisions{{
    {"normal", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
    {"protanopia",
     {{{0.152286, 1.052583, -0.204868}, {0.114503, 0.786281, 0.099216}, {-0.003882, -0.048116, 1.051998}}}},
    {"deuteranopia",
     {{{0.367322, 0.860646, -0.227968}, {0.280085, 0.672501, 0.047413}, {-0.011820, 0.042940, 0.968881}}}},
    {"tritanopia",
     {{{1.255528, -0.076749, -0.178779}, {-0.078411, 0.930809, 0.147602}, {0.004733, 0.691367, 0.303900}}}},
    {"greyscale", {{{0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}, {0.2126, 0.7152, 0.0722}}}},
}};

// Linear sRGB (D65) to CIELAB.
Vec3 toLab(const Vec3& rgb) {
    const double x = 0.4124564 * rgb[0] + 0.3575761 * rgb[1] + 0.1804375 * rgb[2];
    const double y = 0.2126729 * rgb[0] + 0.7151522 * rgb[1] + 0.0721750 * rgb[2];
    const double z = 0.0193339 * rgb[0] + 0.1191920 * rgb[1] + 0.9503041 * rgb[2];
    auto f = [](double t) { return t > 216.0 / 24389.0 ? std::cbrt(t) : (24389.0 / 27.0 * t + 16.0) / 116.0; };
    const double fx = f(x / 0.95047), fy = f(y / 1.0), fz = f(z / 1.08883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

// CIEDE2000 colour difference (kL = kC = kH = 1).
double ciede2000(const Vec3& lab1, const Vec3& lab2) {
    constexpr double pi = std::numbers::pi;
    auto deg = [](double rad) { return rad * 180.0 / pi; };
    auto rad = [](double d) { return d * pi / 180.0; };
    const double L1 = lab1[0], a1 = lab1[1], b1 = lab1[2];
    const double L2 = lab2[0], a2 = lab2[1], b2 = lab2[2];
    const double Cbar = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2.0;
    const double c7 = std::pow(Cbar, 7);
    const double G = 0.5 * (1.0 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
    const double a1p = (1 + G) * a1, a2p = (1 + G) * a2;
    const double C1p = std::hypot(a1p, b1), C2p = std::hypot(a2p, b2);
    auto hue = [&](double b, double ap) {
        if (b == 0 && ap == 0) return 0.0;
        double h = deg(std::atan2(b, ap));
        return h < 0 ? h + 360.0 : h;
    };
    const double h1p = hue(b1, a1p), h2p = hue(b2, a2p);

    const double dLp = L2 - L1;
    const double dCp = C2p - C1p;
    double dhp = 0;
    if (C1p * C2p != 0) {
        dhp = h2p - h1p;
        if (dhp > 180) dhp -= 360;
        else if (dhp < -180) dhp += 360;
    }
    const double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(rad(dhp / 2));

    const double Lbarp = (L1 + L2) / 2, Cbarp = (C1p + C2p) / 2;
    double hbarp = h1p + h2p;
    if (C1p * C2p != 0) {
        if (std::fabs(h1p - h2p) <= 180) hbarp /= 2;
        else if (h1p + h2p < 360) hbarp = (hbarp + 360) / 2;
        else hbarp = (hbarp - 360) / 2;
    }
    const double T = 1 - 0.17 * std::cos(rad(hbarp - 30)) + 0.24 * std::cos(rad(2 * hbarp)) +
                     0.32 * std::cos(rad(3 * hbarp + 6)) - 0.20 * std::cos(rad(4 * hbarp - 63));
    const double dTheta = 30 * std::exp(-std::pow((hbarp - 275) / 25, 2));
    const double cb7 = std::pow(Cbarp, 7);
    const double Rc = 2 * std::sqrt(cb7 / (cb7 + std::pow(25.0, 7)));
    const double Sl = 1 + 0.015 * std::pow(Lbarp - 50, 2) / std::sqrt(20 + std::pow(Lbarp - 50, 2));
    const double Sc = 1 + 0.045 * Cbarp;
    const double Sh = 1 + 0.015 * Cbarp * T;
    const double Rt = -std::sin(rad(2 * dTheta)) * Rc;
    const double l = dLp / Sl, c = dCp / Sc, h = dHp / Sh;
    return std::sqrt(l * l + c * c + h * h + Rt * c * h);
}

TEST(ColourScienceTest, Ciede2000MatchesPublishedPairs) {
    // Pairs from Sharma, Wu and Dalal's CIEDE2000 test data (2005), among them
    // the ones that straddle the hue-angle wrap.
    struct Pair {
        Vec3 lab1, lab2;
        double expected;
    };
    const Pair pairs[] = {
        {{50.0, 2.6772, -79.7751}, {50.0, 0.0, -82.7485}, 2.0425},
        {{50.0, 0.0, 0.0}, {50.0, -1.0, 2.0}, 2.3669},
        {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0009}, 7.1792},
        {{50.0, 2.49, -0.001}, {50.0, -2.49, 0.0011}, 7.2195},
        {{50.0, -0.001, 2.49}, {50.0, 0.0009, -2.49}, 4.8045},
        {{50.0, 2.5, 0.0}, {73.0, 25.0, -18.0}, 27.1492},
        {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    };
    for (const Pair& p : pairs) {
        EXPECT_NEAR(ciede2000(p.lab1, p.lab2), p.expected, 1e-4);
        EXPECT_NEAR(ciede2000(p.lab2, p.lab1), p.expected, 1e-4) << "not symmetric";
    }
}

TEST(ColourScienceTest, SimulationsKeepWhiteAndLabOfWhiteIsNeutral) {
    // Every row of the published matrices sums to one: a typo in a value shows.
    for (const Vision& v : kVisions) {
        SCOPED_TRACE(v.name);
        const Vec3 white = apply(v.m, {1, 1, 1});
        for (double c : white) EXPECT_NEAR(c, 1.0, 2e-6);
    }
    const Vec3 lab = toLab({1, 1, 1});
    EXPECT_NEAR(lab[0], 100.0, 1e-3);
    EXPECT_NEAR(lab[1], 0.0, 1e-3);
    EXPECT_NEAR(lab[2], 0.0, 1e-3);
}

// ---------------------------------------------------------------- telling the colours apart

// Alpha-weighted mean colour after simulation, in CIELAB.
Vec3 meanLab(const Picture& pic, const Mat3& m) {
    Vec3 sum{};
    double weight = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const Rgba p = pic.at(x, y);
            if (p.a == 0) continue;
            const Vec3 sim = apply(m, {toLinear(p.r), toLinear(p.g), toLinear(p.b)});
            for (int i = 0; i < 3; ++i) sum[i] += p.a * sim[i];
            weight += p.a;
        }
    for (double& c : sum) c /= weight;
    return toLab(sum);
}

// Intersection over union of the masks alpha > 0.5.
double silhouetteIoU(const Picture& a, const Picture& b) {
    long inter = 0, uni = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const bool in_a = a.at(x, y).a > 0.5, in_b = b.at(x, y).a > 0.5;
            inter += in_a && in_b;
            uni += in_a || in_b;
        }
    return uni ? double(inter) / double(uni) : 1.0;
}

constexpr double kMaxIoU = 0.7;
constexpr double kMinDeltaE = 10.0;

class ColourPairsTest : public PicturesTest, public ::testing::WithParamInterface<const char*> {};

// Green, purple and orange candies (and monsters) must stay apart for every
// kind of vision: by their shape, or else by their colour.
TEST_P(ColourPairsTest, StayApartWithoutColourVision) {
    const std::string stem = GetParam();
    const char* colour[] = {"green", "purple", "orange"};
    for (const Folder& f : kFolders) {
        std::vector<std::unique_ptr<Picture>> pics;
        for (int n = 1; n <= 3; ++n) {
            pics.push_back(std::make_unique<Picture>(resource(f.name, stem + "-" + std::to_string(n) + ".png")));
            ASSERT_TRUE(pics.back()->ok()) << f.name << " " << stem << n << ": " << IMG_GetError();
        }
        for (int i = 0; i < 3; ++i)
            for (int j = i + 1; j < 3; ++j) {
                const double iou = silhouetteIoU(*pics[i], *pics[j]);
                for (const Vision& v : kVisions) {
                    const double de = ciede2000(meanLab(*pics[i], v.m), meanLab(*pics[j], v.m));
                    std::printf("%-7s %-3s %-6s/%-6s %-12s IoU %.3f  dE00 %6.2f\n", stem.c_str(), f.name,
                                colour[i], colour[j], v.name, iou, de);
                    EXPECT_TRUE(iou <= kMaxIoU || de >= kMinDeltaE)
                        << f.name << " " << stem << " " << colour[i] << "/" << colour[j] << " under " << v.name
                        << ": IoU " << iou << ", CIEDE2000 " << de;
                }
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ColourPairsTest, ::testing::Values("candy", "monster"),
                         [](const auto& info) { return std::string(info.param); });

// ---------------------------------------------------------------- label contrast

double relativeLuminance(double r, double g, double b) {
    return 0.2126 * toLinear(r) + 0.7152 * toLinear(g) + 0.0722 * toLinear(b);
}

double contrast(double l1, double l2) { return (std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05); }

struct Area {
    const char* what;
    double x0, y0, x1, y1;  // window coordinates, origin lower left
};

// Where a label of some screen stands on the 480 x 320 window, with the
// extent of its text: the play-field labels move between y 150 (16:9
// landscape) and 275 (portrait) by the screen's shape.
const Area kLabelAreas[] = {
    {"score, level and life labels of the play fields", 150, 140, 330, 285},
    {"per-colour count labels", 175, 150, 215, 205},
    {"instruction, popup and question text", 175, 45, 305, 245},
    {"score panel lines", 140, 178, 340, 223},
    {"level selection title", 200, 260, 280, 290},
};

TEST_F(PicturesTest, GreenLabelsReadOnTheBackgroundWhereverTheyStand) {
    const double label = relativeLuminance(41 / 255.0, 152 / 255.0, 85 / 255.0);
    for (const Folder& f : kFolders) {
        Picture bg(resource(f.name, "pBackground.png"));
        ASSERT_TRUE(bg.ok()) << IMG_GetError();
        const double ppu = bg.width() / 480.0;
        for (const Area& a : kLabelAreas) {
            // every pixel of the area, including its edges; the worst one counts
            const int px0 = int(std::floor(a.x0 * ppu)), px1 = int(std::ceil(a.x1 * ppu));
            const int py0 = int(std::floor((320 - a.y1) * ppu)), py1 = int(std::ceil((320 - a.y0) * ppu));
            double worst = 1e9;
            int wx = 0, wy = 0;
            for (int y = py0; y < py1; ++y)
                for (int x = px0; x < px1; ++x) {
                    const Rgba p = bg.at(x, y);
                    ASSERT_EQ(p.a, 1.0) << "the background must be opaque";
                    const double c = contrast(label, relativeLuminance(p.r, p.g, p.b));
                    if (c < worst) worst = c, wx = x, wy = y;
                }
            std::printf("%-3s %-48s worst contrast %.2f:1 at pixel (%d, %d)\n", f.name, a.what, worst, wx, wy);
            EXPECT_GE(worst, 4.5) << f.name << ": " << a.what;
        }
    }
}

TEST_F(PicturesTest, LevelButtonCentreCarriesWhiteNumbers) {
    // The level number is white 14-point text over the button's centre.
    for (const Folder& f : kFolders) {
        Picture btn(resource(f.name, "Levelbtn.png"));
        ASSERT_TRUE(btn.ok()) << IMG_GetError();
        const double ppu = btn.width() / 40.0;
        double worst = 1e9;
        for (int y = int(7 * ppu); y < int(23 * ppu); ++y)
            for (int x = int(9 * ppu); x < int(31 * ppu); ++x) {
                const Rgba p = btn.at(x, y);
                ASSERT_EQ(p.a, 1.0);
                worst = std::min(worst, contrast(1.0, relativeLuminance(p.r, p.g, p.b)));
            }
        std::printf("%-3s Levelbtn centre: worst contrast with white %.2f:1\n", f.name, worst);
        EXPECT_GE(worst, 4.5) << f.name;
    }
}

// ---------------------------------------------------------------- animations

struct Ink {
    double covered;  // share of pixels with alpha > 0.5
    double mass;     // mean alpha over the whole picture
    double topX;     // alpha-weighted mean x of the upper half, 0..1
    int top;         // first row with alpha > 0.5, from the top
};

Ink ink(const Picture& pic) {
    Ink r{0, 0, 0, pic.height()};
    double topWeight = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const double a = pic.at(x, y).a;
            r.covered += a > 0.5;
            r.mass += a;
            if (a > 0.5) r.top = std::min(r.top, y);
            if (y < pic.height() / 2) r.topX += a * x, topWeight += a;
        }
    const double n = double(pic.width()) * pic.height();
    r.covered /= n;
    r.mass /= n;
    r.topX = topWeight ? r.topX / topWeight / pic.width() : 0.5;
    return r;
}

TEST_F(PicturesTest, BombBlastsGrowThenFadeToSmoke) {
    struct Set {
        const char* stem;
        int first;
    };
    for (const Set& s : {Set{"Monster_1_bomb_blast-", 0}, Set{"Monster_4_bomb_blast-", 0},
                         Set{"Monster_2_bomb_blast-", 1}}) {
        for (const Folder& f : kFolders) {
            std::vector<Ink> frames;
            for (int i = 0; i < 5; ++i) {
                Picture pic(resource(f.name, "pngs/" + std::string(s.stem) + std::to_string(s.first + i) + ".png"));
                ASSERT_TRUE(pic.ok()) << IMG_GetError();
                frames.push_back(ink(pic));
            }
            SCOPED_TRACE(std::string(f.name) + " " + s.stem);
            // the burst grows over the first three frames ...
            EXPECT_LT(frames[0].covered, frames[1].covered);
            EXPECT_LT(frames[1].covered, frames[2].covered);
            // ... and then thins out into smoke
            EXPECT_GT(frames[2].mass, frames[3].mass);
            EXPECT_GT(frames[3].mass, frames[4].mass);
            EXPECT_LT(frames[4].covered, frames[2].covered / 4) << "the last frame should be mostly see-through";
        }
    }
}

TEST_F(PicturesTest, FireFlickersAndLeansAwayFromTheMonster) {
    // Played 1, 2, 1: frame 2 is the taller flame. The left fire (L) stands
    // left of the monster and leans left; the right fire (M) leans right.
    for (const Folder& f : kFolders)
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(std::string(f.name) + " colour " + std::to_string(n));
            auto load = [&](const char* side, int frame) {
                Picture pic(resource(f.name, "pngs/" + std::string(side) + "-" + std::to_string(n) + "-fire-" +
                                                 std::to_string(frame) + ".png"));
                EXPECT_TRUE(pic.ok()) << IMG_GetError();
                return pic.ok() ? ink(pic) : Ink{};
            };
            for (const char* side : {"L", "M"}) EXPECT_LT(load(side, 2).top, load(side, 1).top) << side;
            for (int frame = 1; frame <= 2; ++frame) {
                EXPECT_LT(load("L", frame).topX, 0.5);
                EXPECT_GT(load("M", frame).topX, 0.5);
            }
        }
}

}  // namespace
