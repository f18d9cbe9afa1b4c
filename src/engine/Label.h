#pragma once
// Text in a font asked for by family name ("Arial", "Helvetica"), resolved
// to one of the fonts shipped with the game (FontLibrary). Anchored at its
// centre.
//
// Without a box the content size is the text's own size from the real font
// metrics (one line per '\n'). With a box the text wraps at the box width and
// the content size is the box; the lines are aligned inside it.
// The text is rasterised at the screen's pixel density when it is drawn, and
// again only after it has changed.
#include <memory>
#include <string>

#include "engine/Node.h"

namespace engine {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

class Label : public Node {
public:
    Label();
    ~Label() override;
    static std::unique_ptr<Label> create(const std::string& text, const std::string& font,
                                         float size, Size box = {0, 0},
                                         HAlign hAlign = HAlign::Center,
                                         VAlign vAlign = VAlign::Top);
    NodeKind kind() const override { return NodeKind::Label; }

    void setText(const std::string& text);
    const std::string& text() const { return text_; }
    void setColor(Color3 c) { color_ = c; }
    Color3 color() const { return color_; }  // white by default
    const std::string& font() const { return font_; }
    float fontSize() const { return size_; }
    Size box() const { return box_; }
    HAlign hAlign() const { return hAlign_; }
    VAlign vAlign() const { return vAlign_; }
    // How many times the text has been rasterised (tests).
    int rasterCount() const { return rasterCount_; }

    void draw(Renderer& renderer, Vec2 origin) override;

private:
    void measure();

    std::string text_;
    std::string font_;
    float size_ = 12;
    Size box_;
    HAlign hAlign_ = HAlign::Center;
    VAlign vAlign_ = VAlign::Top;
    Color3 color_;
    int rasterCount_ = 0;
    struct Raster;
    std::unique_ptr<Raster> raster_;
};

}  // namespace engine
