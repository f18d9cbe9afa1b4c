#pragma once
// The view: the screen's frame in pixels and how the design area is fitted to
// it. With the no-border policy the design area is scaled uniformly by the
// larger of frame width / design width and frame height / design height, so it
// covers the whole frame and the overflow lies off screen, centred.
//
//   scale          = max(frameW / designW, frameH / designH)
//   visible size   = (frameW / scale, frameH / scale)
//   visible origin = ((designW - visibleW) / 2, (designH - visibleH) / 2)
//   window size    = the design size
#include <memory>
#include <string>

#include "engine/Geometry.h"

namespace engine {

enum class ResolutionPolicy { NoBorder };

class View {
public:
    View(std::string title, Size frame);
    virtual ~View() = default;

    // A view for a process that has none yet (headless): its frame is the
    // default frame size.
    static std::unique_ptr<View> create(const std::string& title);
    static void setDefaultFrameSize(Size frame);
    static Size defaultFrameSize();  // 960 x 640 unless set

    const std::string& title() const { return title_; }
    Size frameSize() const { return frame_; }
    void setFrameSize(Size frame);  // keeps the design resolution, refits
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    Size designSize() const { return design_; }
    float scale() const { return scale_; }
    Size visibleSize() const;
    Vec2 visibleOrigin() const;
    // A frame pixel (origin top-left, as a device reports it) to window
    // (design) coordinates, origin lower-left.
    Vec2 frameToDesign(Vec2 pixel) const;
    // Window (design) coordinates to frame pixels (origin top-left).
    Vec2 designToFrame(Vec2 design) const;

private:
    void fit();
    std::string title_;
    Size frame_;
    Size design_;
    float scale_ = 1.0f;
};

}  // namespace engine
