#pragma once
// An image button: a normal and a selected picture, enabled or not, and a
// handler called with the button when a press ends on it. Buttons only work
// inside a Menu. Anchored at its centre; content size is the normal picture's.
#include <functional>
#include <memory>
#include <string>

#include "engine/Node.h"

namespace engine {

class ImageButton : public Node {
public:
    using Handler = std::function<void(Node* sender)>;

    ImageButton();
    static std::unique_ptr<ImageButton> create(const std::string& normal,
                                               const std::string& selected, Handler handler);
    NodeKind kind() const override { return NodeKind::Button; }

    void setEnabled(bool e) { enabled_ = e; }
    bool isEnabled() const { return enabled_; }
    void setSelected(bool s) { selected_ = s; }
    bool isSelected() const { return selected_; }
    const std::string& normalPicture() const { return normal_; }
    const std::string& selectedPicture() const { return selectedPicture_; }
    // The picture drawn now: the selected one while pressed.
    const std::string& shownPicture() const { return selected_ ? selectedPicture_ : normal_; }
    void activate();  // plays the press sound, then calls the handler
    // The sound (a SoundPlayer name) every button plays when pressed; "" for none.
    static void setPressSound(std::string name);
    void onExit() override;

    void draw(Renderer& renderer, Vec2 origin) override;
    void addPictures(std::vector<std::string>& names) const override {
        names.push_back(normal_);
        names.push_back(selectedPicture_);
    }

private:
    std::string normal_;
    std::string selectedPicture_;
    Handler handler_;
    bool enabled_ = true;
    bool selected_ = false;
};

}  // namespace engine
