#include "engine/Placement.h"

#include <cmath>

#include "engine/View.h"

namespace engine {

namespace {

// One rounding for every edge, so two pictures that meet at a window
// coordinate meet at the same pixel. Far-off nodes are pinned well outside
// any frame instead of overflowing.
int edge(double v) { return int(std::clamp(std::floor(v + 0.5), -1e8, 1e8)); }

}  // namespace

bool place(const View& view, Rect rect, Rect clip, int w, int h, Placement& at) {
    for (float v : {rect.origin.x, rect.origin.y, rect.size.width, rect.size.height, clip.origin.x,
                    clip.origin.y, clip.size.width, clip.size.height})
        if (!std::isfinite(v)) return false;
    if (w <= 0 || h <= 0) return false;
    const int srcLeft = edge(clip.origin.x * double(w));
    const int srcRight = edge((double(clip.origin.x) + clip.size.width) * w);
    const int srcTop = edge((1.0 - clip.origin.y - clip.size.height) * h);
    const int srcBottom = edge((1.0 - clip.origin.y) * h);
    if (srcRight <= srcLeft || srcBottom <= srcTop) return false;
    at.src = {srcLeft, srcTop, srcRight - srcLeft, srcBottom - srcTop};

    const double scale = view.scale();
    const Vec2 vo = view.visibleOrigin();
    const double frameH = view.frameSize().height;
    const int left = edge((rect.origin.x - vo.x) * scale);
    const int right = edge((double(rect.origin.x) + rect.size.width - vo.x) * scale);
    const int top = edge(frameH - (double(rect.origin.y) + rect.size.height - vo.y) * scale);
    const int bottom = edge(frameH - (rect.origin.y - vo.y) * scale);
    if (right <= left || bottom <= top) return false;
    at.dst = {left, top, right - left, bottom - top};
    return true;
}

}  // namespace engine
