// The page's sound is the browser's: no ALSA to quiet.
#include "engine/AlsaMessages.h"

namespace engine {

void AlsaMessages::quiet() {}

int AlsaMessages::dropped() { return 0; }

}  // namespace engine
