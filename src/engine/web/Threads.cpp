// The web build (the page's WebAssembly and the headless game's under node)
// is built without threads.
#include "engine/Threads.h"

namespace engine {

bool threadsAvailable() { return false; }

}  // namespace engine
