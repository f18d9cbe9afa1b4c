#pragma once
// The view: the screen in pixels, the frame the game draws in, and how the
// design area is fitted to the frame.
//
// The frame is the largest rectangle centred on the screen whose shape lies
// between 9:16 and 16:9, both included, in whole pixels: the whole screen
// for every phone and tablet shape up to 16:9, and a centred part of wider
// or taller screens (a 20:9 phone, a long desktop window), whose rest is
// left dark. The game never lays out for a shape beyond 16:9, so nothing it
// places at the visible area's edges can fall off such a screen.
//
// A screen with a notch or rounded corners names safe insets: the frame is
// then the largest such rectangle centred in what is left of the screen
// inside them, so nothing of the game's but what is drawn behind the frame
// lies under the notch.
//
// With the no-border policy the design area is scaled uniformly by the
// larger of frame width / design width and frame height / design height, so
// it covers the whole frame and the overflow lies off the frame, centred.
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

// Screen pixels along each edge that the frame keeps clear of.
struct Insets {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    friend bool operator==(const Insets&, const Insets&) = default;
};

class View {
public:
    // The frame's widest shape is 16:9 across, and the same upright.
    static constexpr int kFrameLongSide = 16;
    static constexpr int kFrameShortSide = 9;

    View(std::string title, Size screen);
    virtual ~View() = default;

    // A view for a process that has none yet (headless): its screen is the
    // default screen size.
    static std::unique_ptr<View> create(const std::string& title);
    static void setDefaultScreenSize(Size screen);
    static Size defaultScreenSize();  // 960 x 640 unless set
    // The safe insets such a view starts with (none unless set).
    static void setDefaultSafeInsets(Insets insets);

    const std::string& title() const { return title_; }
    Size screenSize() const { return screen_; }
    void setScreenSize(Size screen);  // keeps the design resolution, refits
    // Keeps the design resolution and the screen, refits inside the insets.
    void setSafeInsets(Insets insets);
    Insets safeInsets() const { return insets_; }
    // The frame: its size, and its top-left corner in screen pixels.
    Size frameSize() const { return frame_; }
    Vec2 frameOrigin() const { return frameOrigin_; }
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
    // The same for a screen pixel: a touch beside the frame maps to window
    // coordinates beyond the visible area, on the side it was made.
    Vec2 screenToDesign(Vec2 pixel) const;
    Vec2 designToScreen(Vec2 design) const;

private:
    void fit();
    std::string title_;
    Size screen_;
    Insets insets_;
    Size frame_;
    Vec2 frameOrigin_;
    Size design_;
    float scale_ = 1.0f;
};

}  // namespace engine
