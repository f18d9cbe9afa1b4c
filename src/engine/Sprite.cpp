/*
 * Keeps a picture's name and takes its content size when the name is set; each draw looks the
 * picture up again by that name.
 */
#include "engine/Sprite.h"

#include "engine/Renderer.h"
#include "engine/Resources.h"

namespace engine {

Sprite::Sprite() { setAnchor({0.5f, 0.5f}); }

std::unique_ptr<Sprite> Sprite::create(const std::string& picture) {
    auto sprite = std::make_unique<Sprite>();
    sprite->setPicture(picture);
    return sprite;
}

void Sprite::setPicture(const std::string& picture) {
    picture_ = picture;
    setContentSize(Resources::instance().contentSizeOf(picture));
}

void Sprite::draw(Renderer& renderer, Vec2 origin) {
    Picture* picture = Resources::instance().picture(picture_);
    // The name stays set after a failed lookup, so the next draw asks again.
    if (!picture) return;
    renderer.drawPicture(*picture, Rect{origin, contentSize()});
}

}  // namespace engine
