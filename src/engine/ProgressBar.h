#pragma once
// A bar-type progress node over a sprite: shows the part of the sprite given
// by the percentage, growing from the midpoint in the directions of the change
// rate. Midpoint (0, 0) with change rate (1, 0) fills from the left edge.
// Anchored at its centre; content size is the sprite's.
#include <memory>

#include "engine/Node.h"
#include "engine/Sprite.h"

namespace engine {

class ProgressBar : public Node {
public:
    enum class Type { Radial, Bar };

    ProgressBar();
    ~ProgressBar() override;
    // Null when the sprite's picture could not be loaded.
    static std::unique_ptr<ProgressBar> create(std::unique_ptr<Sprite> sprite);
    NodeKind kind() const override { return NodeKind::Progress; }

    void setType(Type t) { type_ = t; }
    Type type() const { return type_; }
    void setMidpoint(Vec2 m) { midpoint_ = m; }
    Vec2 midpoint() const { return midpoint_; }
    void setBarChangeRate(Vec2 r) { changeRate_ = r; }
    Vec2 barChangeRate() const { return changeRate_; }
    void setPercentage(float p) { percentage_ = p; }
    float percentage() const { return percentage_; }
    Sprite* sprite() const { return sprite_.get(); }

    void draw(Renderer& renderer, Vec2 origin) override;
    void addPictures(std::vector<std::string>& names) const override {
        if (sprite_) sprite_->addPictures(names);
    }

private:
    std::unique_ptr<Sprite> sprite_;
    Type type_ = Type::Radial;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 changeRate_{1, 1};
    float percentage_ = 0;
};

}  // namespace engine
