#pragma once
// A picture by file name, looked up through the resource search list and
// anchored at its centre. Content size = the picture's pixel size divided by
// the content scale factor. A missing picture is reported once on stderr per
// name, has size 0 and draws nothing.
#include <memory>
#include <string>

#include "engine/Node.h"

namespace engine {

class Sprite : public Node {
public:
    Sprite();
    static std::unique_ptr<Sprite> create(const std::string& picture);
    NodeKind kind() const override { return NodeKind::Sprite; }

    // Replaces the picture (and the content size with it).
    void setPicture(const std::string& picture);
    const std::string& picture() const { return picture_; }
    // The screen's backdrop: on a screen wider or taller than the frame's
    // shapes, the screen beside the frame shows `picture` (this sprite's own
    // when none is named) rather than black (Renderer): `scale` times its
    // content size, centred where this sprite stands, at the frame's own
    // scale, so that a picture made to continue this one across its edges
    // does. The first visible one in drawing order counts.
    void setBackdrop(bool backdrop, std::string picture = {}, float scale = 1) {
        backdrop_ = backdrop;
        backdropPicture_ = std::move(picture);
        backdropScale_ = scale;
    }
    bool isBackdrop() const { return backdrop_; }
    const std::string& backdropPicture() const { return backdropPicture_.empty() ? picture_ : backdropPicture_; }
    float backdropScale() const { return backdropScale_; }

    void draw(Renderer& renderer, Vec2 origin) override;
    void addPictures(std::vector<std::string>& names) const override { names.push_back(picture_); }

private:
    std::string picture_;
    bool backdrop_ = false;
    std::string backdropPicture_;
    float backdropScale_ = 1;
};

}  // namespace engine
