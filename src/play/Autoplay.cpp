#include "play/Autoplay.h"

// Placeholder until the player is built.
Autoplay& Autoplay::instance() {
    static Autoplay autoplay;
    return autoplay;
}
void Autoplay::setEnabled(bool enabled) { enabled_ = enabled; }
void Autoplay::beforeStep() {}
