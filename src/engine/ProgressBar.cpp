#include "engine/ProgressBar.h"

#include <algorithm>

#include "engine/Renderer.h"
#include "engine/Resources.h"

namespace engine {

namespace {

// NaN counts as 0, so a bad percentage shows an empty bar rather than garbage.
float clamp01(float v) { return v > 0.0f ? std::min(v, 1.0f) : 0.0f; }

}  // namespace

ProgressBar::ProgressBar() { setAnchor({0.5f, 0.5f}); }

ProgressBar::~ProgressBar() = default;

std::unique_ptr<ProgressBar> ProgressBar::create(std::unique_ptr<Sprite> sprite) {
    if (!sprite || !Resources::instance().picture(sprite->picture())) return nullptr;
    const Size size = sprite->contentSize();
    if (size.width <= 0 || size.height <= 0) return nullptr;
    auto bar = std::make_unique<ProgressBar>();
    bar->setContentSize(size);
    bar->sprite_ = std::move(sprite);
    return bar;
}

void ProgressBar::draw(Renderer& renderer, Vec2 origin) {
    if (!sprite_) return;
    Picture* picture = Resources::instance().picture(sprite_->picture());
    if (!picture) return;
    const Size size = contentSize();
    const float filled = clamp01(percentage_ / 100.0f);

    if (type_ == Type::Radial) {
        // The game only uses bars; a radial one shows whole once it is full.
        if (filled >= 1.0f) renderer.drawPicture(*picture, Rect{origin, size});
        return;
    }

    // Along each axis the shown part is the whole picture where the rate is 0
    // and the filled fraction where it is 1; it spreads from the midpoint in
    // proportion to the room on either side, so a midpoint at 0 grows from
    // the lower-left edge and one at 0.5 from the middle.
    const Vec2 rate{clamp01(changeRate_.x), clamp01(changeRate_.y)};
    const Vec2 mid{clamp01(midpoint_.x), clamp01(midpoint_.y)};
    const Vec2 extent{(1.0f - rate.x) + filled * rate.x, (1.0f - rate.y) + filled * rate.y};
    if (extent.x <= 0 || extent.y <= 0) return;
    const Vec2 low{mid.x - extent.x * mid.x, mid.y - extent.y * mid.y};

    const Rect clip{low, {extent.x, extent.y}};
    const Rect rect{{origin.x + low.x * size.width, origin.y + low.y * size.height},
                    {extent.x * size.width, extent.y * size.height}};
    renderer.drawPicture(*picture, rect, clip);
}

}  // namespace engine
