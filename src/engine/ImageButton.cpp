/*
 * Draws one of two pictures depending on whether the button is pressed, and activate() plays a
 * sound shared by every button before it runs the handler. The pressed state is set from outside
 * through setSelected() and cleared when the button leaves. activate() doesn't look at enabled_,
 * so that check belongs to its caller.
 */
#include "engine/ImageButton.h"

#include "engine/Menu.h"
#include "engine/Renderer.h"
#include "engine/Resources.h"
#include "engine/SoundPlayer.h"

namespace engine {

namespace {
// A static inside a function is built at first use, so the name can be set at any point of
// start-up.
std::string& pressSound() {
    static std::string name;
    return name;
}
}  // namespace

void ImageButton::setPressSound(std::string name) { pressSound() = std::move(name); }

ImageButton::ImageButton() { setAnchor({0.5f, 0.5f}); }

std::unique_ptr<ImageButton> ImageButton::create(const std::string& normal,
                                                 const std::string& selected, Handler handler) {
    auto button = std::make_unique<ImageButton>();
    button->normal_ = normal;
    button->selectedPicture_ = selected;
    button->handler_ = std::move(handler);
    // Only the normal picture sets the size; draw() fits the selected one into the same rectangle.
    button->setContentSize(Resources::instance().contentSizeOf(normal));
    return button;
}

void ImageButton::activate() {
    if (!pressSound().empty()) SoundPlayer::instance().play(pressSound());
    // Calling an empty std::function throws, so a button without a handler is skipped.
    if (handler_) handler_(this);
}

void ImageButton::onExit() {
    // A press in progress must not outlive the button.
    if (auto* menu = dynamic_cast<Menu*>(parent())) menu->buttonLeft(this);
    selected_ = false;
    Node::onExit();
}

void ImageButton::draw(Renderer& renderer, Vec2 origin) {
    if (Picture* picture = Resources::instance().picture(shownPicture()))
        renderer.drawPicture(*picture, {origin, contentSize()});
}

}  // namespace engine
