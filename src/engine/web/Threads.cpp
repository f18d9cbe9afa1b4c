// The page's WebAssembly is built without threads.
#include "engine/Threads.h"

namespace engine {

bool threadsAvailable() { return false; }

}  // namespace engine
