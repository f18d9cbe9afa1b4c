#include "engine/View.h"

#include <algorithm>

namespace engine {

namespace {
Size gDefaultFrame{960, 640};
}

View::View(std::string title, Size frame) : title_(std::move(title)), frame_(frame), design_(frame) {
    fit();
}

std::unique_ptr<View> View::create(const std::string& title) {
    return std::make_unique<View>(title, gDefaultFrame);
}

void View::setDefaultFrameSize(Size frame) { gDefaultFrame = frame; }
Size View::defaultFrameSize() { return gDefaultFrame; }

void View::setFrameSize(Size frame) {
    frame_ = frame;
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
    if (!(design.width > 0) || !(design.height > 0) || !(frame.width > 0) || !(frame.height > 0))
        return 1.0;
    return std::max(static_cast<double>(frame.width) / design.width,
                    static_cast<double>(frame.height) / design.height);
}

void View::fit() { scale_ = static_cast<float>(scaleOf(frame_, design_)); }

Size View::visibleSize() const {
    const double s = scaleOf(frame_, design_);
    return {static_cast<float>(frame_.width / s), static_cast<float>(frame_.height / s)};
}

Vec2 View::visibleOrigin() const {
    const Size visible = visibleSize();
    return {(design_.width - visible.width) / 2, (design_.height - visible.height) / 2};
}

Vec2 View::frameToDesign(Vec2 pixel) const {
    const double s = scaleOf(frame_, design_);
    const Vec2 origin = visibleOrigin();
    return {static_cast<float>(origin.x + pixel.x / s),
            static_cast<float>(origin.y + (frame_.height - pixel.y) / s)};
}

Vec2 View::designToFrame(Vec2 design) const {
    const double s = scaleOf(frame_, design_);
    const Vec2 origin = visibleOrigin();
    return {static_cast<float>((design.x - origin.x) * s),
            static_cast<float>(frame_.height - (design.y - origin.y) * s)};
}

}  // namespace engine
