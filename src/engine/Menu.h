#pragma once
// A menu holds image buttons. It covers the window, anchored lower-left, so a
// menu at (0, 0) makes each button's position its centre in window
// coordinates.
//
// A touch that begins on an enabled, visible button is claimed by the menu and
// kept from every listener behind it; the button shows its selected picture
// while the touch is on it, and its handler runs when the touch ends on it. A
// touch that begins elsewhere passes on.
#include <memory>
#include <vector>

#include "engine/ImageButton.h"
#include "engine/Node.h"

namespace engine {

class Menu : public Node {
public:
    Menu();
    static std::unique_ptr<Menu> create();
    static std::unique_ptr<Menu> create(std::vector<std::unique_ptr<ImageButton>> buttons);
    NodeKind kind() const override { return NodeKind::Menu; }

    ImageButton* addButton(std::unique_ptr<ImageButton> button);
    void onEnter() override;
    // The button a touch beginning at `world` presses: the topmost enabled,
    // visible one there, or null.
    ImageButton* buttonAt(Vec2 world) const;

private:
    friend class ImageButton;
    // A button leaving the scene drops the press it holds.
    void buttonLeft(ImageButton* button);
    ImageButton* pressed_ = nullptr;
    int pressedTouch_ = -1;
};

}  // namespace engine
