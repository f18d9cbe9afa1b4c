#pragma once
// The bursts that show a catch or a miss: two fire bursts beside the monster
// for a catch, a bomb blast over it for a miss, each in the colour of the
// candy. Every burst is a sprite of its own on the play layer that plays its
// frames once and is then handed to a call-back that removes it.
#include <functional>

#include "engine/Node.h"
#include "engine/Sprite.h"

enum class MonsterAnimation { Left1, Right1, Left2, Right2, Left3, Right3, Bomb1, Bomb2, Bomb3 };

namespace MonsterAnimations {

// Adds the burst's sprite to `layer` at the monster's current position plus
// the burst's shift and starts its frames; `finished` gets the sprite after
// the last frame has shown for its full time.
engine::Sprite* play(engine::Node& layer, const engine::Node& monster, MonsterAnimation which,
                     std::function<void(engine::Node*)> finished);

}  // namespace MonsterAnimations
