// Every test runs as the game does: the engine signs its lines, keeps its
// store and lays out its scenes under the game's name and design size, as
// start-up tells it to.
#include "app/GameApp.h"

namespace {
const bool introduced = (GameApp::introduce(), true);
}  // namespace
