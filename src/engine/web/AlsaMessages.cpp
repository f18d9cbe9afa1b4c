// The web build's sound goes through no ALSA (the browser's mixer in the
// page; emscripten's SDL under node): nothing to quiet.
#include "engine/AlsaMessages.h"

namespace engine {

void AlsaMessages::quiet() {}

int AlsaMessages::dropped() { return 0; }

}  // namespace engine
