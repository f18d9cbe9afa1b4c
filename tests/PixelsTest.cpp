// The pixel work done outside SDL: copies scaled and blended as SDL's software
// renderer does them, the parts of PNG files decoded on their own, and
// screenshots written with libpng. Each is checked against what SDL and
// SDL_image themselves give for the same input.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <utility>
#include <string>

#include "engine/PngInfo.h"
#include "engine/SoftwareCopy.h"
#include "support/PixelShot.h"

using namespace engine;

namespace {

// Surfaces made by SDL must go back through SDL_FreeSurface and not delete, so that early returns
// from a failed ASSERT release them too.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// Only 32-bit formats fit here: the helpers below step through pixels four bytes at a time. SDL
// hands the surface back zeroed, and with blending on when the format has alpha, which is why the
// tests switch blending off before plain copies.
Surface make(int w, int h, Uint32 format) {
    return Surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, format));
}

// Noise, with runs of fully transparent, fully opaque and half transparent
// pixels so that blending meets every case.
void fillNoise(SDL_Surface* s, std::mt19937& random) {
    for (int y = 0; y < s->h; ++y) {
        auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch);
        for (int x = 0; x < s->w; ++x) row[x] = random();
    }
    // Formats without an alpha mask, such as RGB888, keep the raw noise, which leaves random bits
    // in their unused byte as well.
    if (!s->format->Amask) return;
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            Uint8 r, g, b, a;
            auto* p = reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch) + x;
            SDL_GetRGBA(*p, s->format, &r, &g, &b, &a);
            // Blocks 3 pixels wide and 2 high cycle through four bands. At x = 4, y = 3 the sum is
            // 1 + 1 = 2, so alpha becomes 128; band 3 keeps its random alpha.
            const int band = (x / 3 + y / 2) % 4;
            if (band == 0) a = 0;
            if (band == 1) a = 255;
            if (band == 2) a = 128;
            *p = SDL_MapRGBA(s->format, r, g, b, a);
        }
    }
}

// Counts pixels whose four bytes differ in any way, so both surfaces must share one 32-bit format.
// A size mismatch gives -1, which also fails a check against 0.
int differingPixels(const SDL_Surface* a, const SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) return -1;
    int n = 0;
    // Rows are found by each surface's own pitch and only w * 4 bytes of them are read, so padding
    // at the row ends does not count as a difference.
    for (int y = 0; y < a->h; ++y)
        for (int x = 0; x < a->w; ++x)
            n += std::memcmp(static_cast<const Uint8*>(a->pixels) + y * a->pitch + x * 4,
                             static_cast<const Uint8*>(b->pixels) + y * b->pitch + x * 4, 4) != 0;
    return n;
}

// The frame both draw into: a pattern, so that blending shows.
Surface frame(int w, int h) {
    auto s = make(w, h, SDL_PIXELFORMAT_ARGB8888);
    // The colour depends on x alone. Shifting the 32-bit product right by 8 leaves 24 bits, so the
    // alpha byte stays 0xff: x = 1 gives 0xff9e3779.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(s->pixels) + y * s->pitch)[x] =
                0xff000000u | Uint32(x * 2654435761u >> 8);
    return s;
}

}  // namespace

TEST(SoftwareCopyTest, CopiesAreTheSoftwareRenderersPixels) {
    // Asks for linear filtering. A texture takes its scale mode from this hint when it is created,
    // so it has to be set before the loop.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // A fixed seed repeats the same cases on every run, so the case number in a failure message is
    // enough to find it again.
    std::mt19937 random(7);
    const Uint32 formats[] = {SDL_PIXELFORMAT_ABGR8888, SDL_PIXELFORMAT_RGB888, SDL_PIXELFORMAT_ARGB8888};
    for (int i = 0; i < 600; ++i) {
        const Uint32 format = formats[i % 3];
        const int w = 1 + int(random() % 50), h = 1 + int(random() % 50);
        auto picture = make(w, h, format);
        fillNoise(picture.get(), random);
        // The part always lies inside the picture and is never empty: with w = 10 and part.x = 7,
        // its width is drawn from 1 to 3.
        SDL_Rect part{int(random() % w), int(random() % h), 0, 0};
        part.w = 1 + int(random() % (w - part.x));
        part.h = 1 + int(random() % (h - part.y));
        // Up, down, the same size on one axis or both, partly or wholly off the frame.
        SDL_Rect dst{int(random() % 100) - 30, int(random() % 100) - 30, 1 + int(random() % 90),
                     1 + int(random() % 90)};
        // Multiples of 10 are also multiples of 5, so case 10 keeps both sides unscaled while case
        // 5 keeps only its width.
        if (i % 5 == 0) dst.w = part.w;
        if (i % 10 == 0) dst.h = part.h;
        // Only red is tinted, so a mix-up of channel order between the formats would show; 255
        // leaves a channel unchanged.
        const Uint8 tint = i % 4 == 0 ? 150 : 255;
        const Uint8 alpha = i % 6 == 0 ? 99 : 255;
        SCOPED_TRACE(::testing::Message() << "case " << i << ": " << SDL_GetPixelFormatName(format)
                                          << " " << w << "x" << h << ", part " << part.x << ","
                                          << part.y << " " << part.w << "x" << part.h << " to "
                                          << dst.x << "," << dst.y << " " << dst.w << "x" << dst.h);

        auto expected = frame(64, 48);
        SDL_Renderer* sdl = SDL_CreateSoftwareRenderer(expected.get());
        ASSERT_NE(sdl, nullptr) << SDL_GetError();
        // The texture takes over the surface's blend mode, so pictures with alpha are blended and
        // RGB888 ones are copied opaque.
        SDL_Texture* texture = SDL_CreateTextureFromSurface(sdl, picture.get());
        SDL_SetTextureColorMod(texture, tint, 255, 255);
        SDL_SetTextureAlphaMod(texture, alpha);
        SDL_RenderCopy(sdl, texture, &part, &dst);
        // The renderer may queue its copies. Flushing puts the pixels into the expected frame
        // before the texture and the renderer are destroyed.
        SDL_RenderFlush(sdl);
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(sdl);

        // Starts from the same pattern as the expected frame, so pixels outside dst are compared
        // too and a write beyond the rectangle shows.
        auto actual = frame(64, 48);
        ASSERT_TRUE(copiesAsIs(picture.get()));
        // The copy function gets no tint or alpha argument; both travel as state of the surface,
        // matching the texture's settings above.
        SDL_SetSurfaceColorMod(picture.get(), tint, 255, 255);
        SDL_SetSurfaceAlphaMod(picture.get(), alpha);
        copyLikeSoftwareRenderer(picture.get(), part, actual.get(), dst);

        // No tolerance: a rounding difference of one in a single channel fails the case.
        ASSERT_EQ(differingPixels(expected.get(), actual.get()), 0);
    }
}

TEST(SoftwareCopyTest, ScalingReadsOnlyItsFootprint) {
    std::mt19937 random(11);
    for (int i = 0; i < 300; ++i) {
        const int w = 2 + int(random() % 60), h = 2 + int(random() % 60);
        auto picture = make(w, h, SDL_PIXELFORMAT_ABGR8888);
        fillNoise(picture.get(), random);
        const SDL_Rect part{0, 0, w, h};
        const int width = 1 + int(random() % 120), height = 1 + int(random() % 120);
        auto whole = make(width, height, SDL_PIXELFORMAT_ABGR8888);
        // Scaling the whole picture in one go gives the reference that the windowed result must
        // match.
        scaleLinear(picture.get(), part, width, height, {0, 0, width, height}, whole->pixels,
                    whole->pitch);

        // The window is in scaled coordinates and always lies within the width x height result.
        SDL_Rect window{int(random() % width), int(random() % height), 0, 0};
        window.w = 1 + int(random() % (width - window.x));
        window.h = 1 + int(random() % (height - window.y));
        // The footprint is in the picture's own coordinates, because part starts at 0,0.
        const SDL_Rect footprint = scaledFootprint(part, width, height, window);
        SCOPED_TRACE(::testing::Message() << "case " << i << ": " << w << "x" << h << " to " << width
                                          << "x" << height << ", window " << window.x << ","
                                          << window.y << " " << window.w << "x" << window.h);
        SDL_Rect inside;
        // An empty footprint fails here, since SDL_IntersectRect returns false for it; the next
        // check fails if any of it sticks out of the picture.
        ASSERT_TRUE(SDL_IntersectRect(&footprint, &part, &inside));
        ASSERT_TRUE(SDL_RectEquals(&inside, &footprint)) << "within the picture";

        // Only the footprint, cut out on its own, with `part` reaching beyond it.
        auto cut = make(footprint.w, footprint.h, SDL_PIXELFORMAT_ABGR8888);
        SDL_Rect from = footprint;
        // With blending left on, the pixels would be mixed into the zeroed cut and lose their
        // exact colour and alpha.
        SDL_SetSurfaceBlendMode(picture.get(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(picture.get(), &from, cut.get(), nullptr);
        auto shown = make(window.w, window.h, SDL_PIXELFORMAT_ABGR8888);
        // Moves the picture's origin so that the footprint lands at 0,0 of the cut: with
        // footprint.x = 5, part starts at -5 and picture column 5 is cut column 0. The size stays
        // w x h, so the scale and the sampling positions do not change.
        const SDL_Rect shifted{-footprint.x, -footprint.y, w, h};
        scaleLinear(cut.get(), shifted, width, height, window, shown->pixels, shown->pitch);

        auto expected = make(window.w, window.h, SDL_PIXELFORMAT_ABGR8888);
        SDL_SetSurfaceBlendMode(whole.get(), SDL_BLENDMODE_NONE);
        SDL_BlitSurface(whole.get(), &window, expected.get(), nullptr);
        ASSERT_EQ(differingPixels(expected.get(), shown.get()), 0);
    }
}

namespace {

class PngFileTest : public ::testing::Test {
protected:
    // A noisy picture saved by SDL_image (RGBA, or RGB from a 24-bit surface).
    std::string save(const std::string& name, int w, int h, bool alpha) {
        // The seed comes from the size alone, so the 45x30 RGBA and RGB files are made from the
        // same noise.
        std::mt19937 random(unsigned(w * 31 + h));
        auto argb = make(w, h, SDL_PIXELFORMAT_ARGB8888);
        fillNoise(argb.get(), random);
        Surface out(alpha ? SDL_ConvertSurfaceFormat(argb.get(), SDL_PIXELFORMAT_RGBA32, 0)
                          : SDL_ConvertSurfaceFormat(argb.get(), SDL_PIXELFORMAT_RGB24, 0));
        const std::string path = testing_support::scratchFolder("png") + "/" + name;
        EXPECT_EQ(IMG_SavePNG(out.get(), path.c_str()), 0) << IMG_GetError();
        return path;
    }
    // What SDL_image decodes, in `format`.
    static Surface decoded(const std::string& path, Uint32 format) {
        // A file that does not load gives null, which callers must check before comparing.
        Surface loaded(IMG_Load(path.c_str()));
        if (!loaded) return nullptr;
        return Surface(SDL_ConvertSurfaceFormat(loaded.get(), format, 0));
    }
};

}  // namespace

TEST_F(PngFileTest, RegionsHoldTheDecodedPixels) {
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const std::string path = save(alpha ? "rgba.png" : "rgb.png", 45, 30, alpha);
        // Both formats take four bytes a pixel, as differingPixels needs; for RGB888 the unused
        // byte is compared as well.
        const Uint32 format = alpha ? SDL_PIXELFORMAT_RGBA32 : SDL_PIXELFORMAT_RGB888;
        auto reference = decoded(path, format);
        ASSERT_NE(reference, nullptr);
        // The whole picture, its first row alone, its last pixel, and two areas that reach the
        // bottom row, such as 3 + 27 = 30.
        for (const SDL_Rect region : {SDL_Rect{0, 0, 45, 30}, SDL_Rect{0, 0, 45, 1}, SDL_Rect{44, 29, 1, 1},
                                      SDL_Rect{7, 3, 20, 27}, SDL_Rect{0, 12, 9, 18}}) {
            SCOPED_TRACE(::testing::Message() << region.x << "," << region.y << " " << region.w << "x"
                                              << region.h);
            Surface part(readPngRegion(path, region));
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->format->format, format);
            SDL_BlendMode mode = SDL_BLENDMODE_NONE;
            SDL_GetSurfaceBlendMode(part.get(), &mode);
            EXPECT_EQ(mode, alpha ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
            auto expected = make(region.w, region.h, format);
            SDL_Rect from = region;
            // The reference is copied, not blended, or its transparent pixels would leave the
            // zeroed target unchanged.
            SDL_SetSurfaceBlendMode(reference.get(), SDL_BLENDMODE_NONE);
            SDL_BlitSurface(reference.get(), &from, expected.get(), nullptr);
            EXPECT_EQ(differingPixels(expected.get(), part.get()), 0);
        }
    }
}

TEST_F(PngFileTest, OtherPicturesAndBadRegionsAreLeftToSdlImage) {
    const std::string rgba = save("plain.png", 12, 8, true);
    EXPECT_EQ(readPngRegion(rgba, {0, 0, 13, 8}), nullptr) << "wider than the picture";
    // Rows 5 to 8 are asked for, but the last row of an 8-high picture is 7.
    EXPECT_EQ(readPngRegion(rgba, {0, 5, 12, 4}), nullptr) << "below it";
    EXPECT_EQ(readPngRegion(rgba, {-1, 0, 4, 4}), nullptr);
    EXPECT_EQ(readPngRegion(rgba, {0, 0, 0, 4}), nullptr);
    EXPECT_EQ(readPngRegion(testing_support::scratchFolder("png") + "/none.png", {0, 0, 1, 1}), nullptr);

    // A palette picture: SDL_image reads it, this does not.
    Surface indexed(SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 8, SDL_PIXELFORMAT_INDEX8));
    const std::string palette = testing_support::scratchFolder("png") + "/palette.png";
    // Saving has to succeed first, otherwise the null below could come from a missing file and not
    // from the palette.
    ASSERT_EQ(IMG_SavePNG(indexed.get(), palette.c_str()), 0) << IMG_GetError();
    EXPECT_EQ(readPngRegion(palette, {0, 0, 8, 8}), nullptr);

    // A file that breaks off in its pixels.
    std::ifstream in(save("whole.png", 40, 40, true), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    const std::string cut = testing_support::scratchFolder("png") + "/cut.png";
    // The temporary stream closes at the end of this statement, so the half file is on disk before
    // it is read.
    std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // The region spans every row, so it cannot be filled from the rows before the break.
    EXPECT_EQ(readPngRegion(cut, {0, 0, 40, 40}), nullptr);
}

TEST_F(PngFileTest, WrittenScreenshotsReadBackPixelForPixel) {
    // Small, and big enough to be deflated in parts that join into one
    // stream (the reader checks the stream's checksum and every chunk's).
    std::mt19937 random(5);
    for (const auto& [w, h] : {std::pair{33, 21}, std::pair{1400, 777}, std::pair{1024, 1025}}) {
        SCOPED_TRACE(::testing::Message() << w << "x" << h);
        auto shot = make(w, h, SDL_PIXELFORMAT_ARGB8888);
        // Fully transparent pixels still carry random colour here, so the writer has to keep the
        // colour under alpha 0.
        fillNoise(shot.get(), random);
        const std::string path = testing_support::scratchFolder("png") + "/shot.png";
        ASSERT_TRUE(writePng(shot.get(), path)) << SDL_GetError();
        // Decoded into the format of the shot, because the comparison is byte by byte.
        auto back = decoded(path, SDL_PIXELFORMAT_ARGB8888);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(differingPixels(shot.get(), back.get()), 0);
    }
    auto shot = make(33, 21, SDL_PIXELFORMAT_ARGB8888);

    // The parent folders do not exist, and writePng has to report that by returning false with a
    // message in SDL_GetError.
    EXPECT_FALSE(writePng(shot.get(), testing_support::scratchFolder("png") + "/no/such/folder.png"));
    EXPECT_STRNE(SDL_GetError(), "");
}
