/*
 * Fits a design area to a screen and converts points between the two. A change of screen, insets
 * or design size ends in fit(), which works out the frame first, since its origin and the scale
 * both derive from it. The conversions recompute the ratio from the frame and design sizes, and
 * the screen variants only shift by the frame's origin. File-level defaults seed the views that
 * create() makes.
 */
#include "engine/View.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

Size gDefaultScreen{960, 640};
Insets gDefaultInsets{};

constexpr double kLong = View::kFrameLongSide, kShort = View::kFrameShortSide;

// The largest frame of an allowed shape on the screen, in whole pixels.
Size frameOn(Size screen) {
    const double w = screen.width, h = screen.height;
    if (!(w > 0) || !(h > 0)) return screen;
    // Cross-multiplied, so the shape test needs no division. A 2400 x 1080 screen gives 21600 >
    // 17280, so the width becomes 1080 * 16 / 9 = 1920.
    if (w * kShort > h * kLong) return {static_cast<float>(std::floor(h * kLong / kShort)), screen.height};
    if (h * kShort > w * kLong) return {screen.width, static_cast<float>(std::floor(w * kLong / kShort))};
    return screen;
}

}  // namespace

View::View(std::string title, Size screen) : title_(std::move(title)), screen_(screen), design_(screen) {
    fit();
}

std::unique_ptr<View> View::create(const std::string& title) {
    // The defaults are read here once; changing them later leaves existing views as they are.
    auto view = std::make_unique<View>(title, gDefaultScreen);
    if (!(gDefaultInsets == Insets{})) view->setSafeInsets(gDefaultInsets);
    return view;
}

void View::setDefaultScreenSize(Size screen) { gDefaultScreen = screen; }
void View::setDefaultSafeInsets(Insets insets) { gDefaultInsets = insets; }
Size View::defaultScreenSize() { return gDefaultScreen; }

void View::setScreenSize(Size screen) {
    screen_ = screen;
    fit();
}

void View::setSafeInsets(Insets insets) {
    // Insets that leave no room (or make no sense) are not taken.
    const bool sane = insets.left >= 0 && insets.top >= 0 && insets.right >= 0 && insets.bottom >= 0 &&
                      insets.left + insets.right < screen_.width && insets.top + insets.bottom < screen_.height;
    // Checked against the current screen, so set the screen size before its insets.
    insets_ = sane ? insets : Insets{};
    fit();
}

void View::setDesignResolutionSize(float width, float height, ResolutionPolicy) {
    if (!(width > 0) || !(height > 0)) return;  // keeps the fit it had
    design_ = {width, height};
    fit();
}

// The ratios are taken in double: 1280 x 720 over 480 x 320 gives 8/3, and
// 1280 / (8/3) must come out as 480, not 479.99998.
static double scaleOf(Size frame, Size design) {
    // The callers divide by this result, so an empty size yields 1 rather than 0.
    if (!(design.width > 0) || !(design.height > 0) || !(frame.width > 0) || !(frame.height > 0))
        return 1.0;
    return std::max(static_cast<double>(frame.width) / design.width,
                    static_cast<double>(frame.height) / design.height);
}

void View::fit() {
    // The screen may have shrunk since the insets were accepted. Once dropped here they don't
    // return when it grows again.
    if (!(insets_.left + insets_.right < screen_.width && insets_.top + insets_.bottom < screen_.height))
        insets_ = {};
    const Size safe{screen_.width - insets_.left - insets_.right, screen_.height - insets_.top - insets_.bottom};
    frame_ = frameOn(safe);
    frameOrigin_ = {insets_.left, insets_.top};
    // Floored so that centring adds whole pixels: 2400 wide with a 1920 frame starts at 240.
    if (!(frame_ == safe))
        frameOrigin_ = {insets_.left + std::floor((safe.width - frame_.width) / 2),
                        insets_.top + std::floor((safe.height - frame_.height) / 2)};
    scale_ = static_cast<float>(scaleOf(frame_, design_));
}

Size View::visibleSize() const {
    const double s = scaleOf(frame_, design_);
    return {static_cast<float>(frame_.width / s), static_cast<float>(frame_.height / s)};
}

Vec2 View::visibleOrigin() const {
    const Size visible = visibleSize();
    // 1280 x 720 over 480 x 320 shows 480 x 270, so the origin is (0, 25).
    return {(design_.width - visible.width) / 2, (design_.height - visible.height) / 2};
}

Vec2 View::frameToDesign(Vec2 pixel) const {
    const double s = scaleOf(frame_, design_);
    const Vec2 origin = visibleOrigin();
    // Flips y: in that example pixel row 0 maps to 25 + 270 = 295, and row 720 to 25.
    return {static_cast<float>(origin.x + pixel.x / s),
            static_cast<float>(origin.y + (frame_.height - pixel.y) / s)};
}

Vec2 View::designToFrame(Vec2 design) const {
    const double s = scaleOf(frame_, design_);
    const Vec2 origin = visibleOrigin();
    return {static_cast<float>((design.x - origin.x) * s),
            static_cast<float>(frame_.height - (design.y - origin.y) * s)};
}

Vec2 View::screenToDesign(Vec2 pixel) const { return frameToDesign(pixel - frameOrigin_); }

Vec2 View::designToScreen(Vec2 design) const { return designToFrame(design) + frameOrigin_; }

}  // namespace engine
