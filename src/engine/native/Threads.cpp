/*
 * Answers yes to the thread question unconditionally, without probing the system.
 */
#include "engine/Threads.h"

namespace engine {

bool threadsAvailable() { return true; }

}  // namespace engine
