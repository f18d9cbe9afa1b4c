#include "engine/Layer.h"

#include "engine/Director.h"

namespace engine {

Layer::Layer() {
    setAnchor({0, 0});
    setContentSize(Director::instance().winSize());
}

bool Layer::init() {
    setContentSize(Director::instance().winSize());
    return true;
}

bool Layer::onTouchBegan(const Touch&) { return false; }
void Layer::onTouchMoved(const Touch&) {}
void Layer::onTouchEnded(const Touch&) {}
void Layer::onTouchCancelled(const Touch&) {}
void Layer::onKeyReleased(int) {}

std::shared_ptr<TouchListener> Layer::listenForTouches(bool swallow, bool withCancel) {
    // The listener lives as long as someone holds it, but it only calls us
    // while its node pointer is set, and that is cleared when we leave.
    auto listener = TouchListener::create(swallow);
    listener->onTouchBegan = [this](const Touch& t) { return onTouchBegan(t); };
    listener->onTouchMoved = [this](const Touch& t) { onTouchMoved(t); };
    listener->onTouchEnded = [this](const Touch& t) { onTouchEnded(t); };
    if (withCancel) listener->onTouchCancelled = [this](const Touch& t) { onTouchCancelled(t); };
    addTouchListener(listener);
    return listener;
}

}  // namespace engine
