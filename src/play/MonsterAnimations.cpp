#include "play/MonsterAnimations.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/Action.h"

namespace {

// How far a burst stands from the monster's centre, in monster widths.
enum class Shift { Left, Right, FullLeft, FullRight, None };

struct Burst {
    const char* startPicture;
    Shift shift;
    std::vector<std::string> frames;
    float secondsPerFrame;
};

// Fire frames run 1, 2, 1 and every fire starts from the green monster
// picture; the bomb picture sets are numbered as the artist delivered them
// (purple uses set 4, orange set 2, counted from 1).
const Burst& burstOf(MonsterAnimation which) {
    static const Burst bursts[] = {
        {"monster-1.png", Shift::Left,
         {"pngs/L-1-fire-1.png", "pngs/L-1-fire-2.png", "pngs/L-1-fire-1.png"}, 0.08f},
        {"monster-1.png", Shift::Right,
         {"pngs/M-1-fire-1.png", "pngs/M-1-fire-2.png", "pngs/M-1-fire-1.png"}, 0.08f},
        {"monster-1.png", Shift::Left,
         {"pngs/L-2-fire-1.png", "pngs/L-2-fire-2.png", "pngs/L-2-fire-1.png"}, 0.08f},
        {"monster-1.png", Shift::Right,
         {"pngs/M-2-fire-1.png", "pngs/M-2-fire-2.png", "pngs/M-2-fire-1.png"}, 0.08f},
        {"monster-1.png", Shift::FullLeft,
         {"pngs/L-3-fire-1.png", "pngs/L-3-fire-2.png", "pngs/L-3-fire-1.png"}, 0.08f},
        {"monster-1.png", Shift::FullRight,
         {"pngs/M-3-fire-1.png", "pngs/M-3-fire-2.png", "pngs/M-3-fire-1.png"}, 0.08f},
        {"monster-1.png", Shift::None,
         {"pngs/Monster_1_bomb_blast-0.png", "pngs/Monster_1_bomb_blast-1.png",
          "pngs/Monster_1_bomb_blast-2.png", "pngs/Monster_1_bomb_blast-3.png",
          "pngs/Monster_1_bomb_blast-4.png"},
         0.05f},
        {"monster-2.png", Shift::None,
         {"pngs/Monster_4_bomb_blast-0.png", "pngs/Monster_4_bomb_blast-1.png",
          "pngs/Monster_4_bomb_blast-2.png", "pngs/Monster_4_bomb_blast-3.png",
          "pngs/Monster_4_bomb_blast-4.png"},
         0.05f},
        {"monster-3.png", Shift::None,
         {"pngs/Monster_2_bomb_blast-1.png", "pngs/Monster_2_bomb_blast-2.png",
          "pngs/Monster_2_bomb_blast-3.png", "pngs/Monster_2_bomb_blast-4.png",
          "pngs/Monster_2_bomb_blast-5.png"},
         0.05f},
    };
    return bursts[static_cast<int>(which)];
}

// Green and purple fire hug the monster (W / 1.1, worked out in double and
// kept as a float); orange fire stands a whole width away.
float shiftX(Shift shift, float monsterWidth) {
    const float near = static_cast<float>(monsterWidth / 1.1);
    const float far = monsterWidth / 1;
    switch (shift) {
        case Shift::Left: return -near;
        case Shift::Right: return near;
        case Shift::FullLeft: return -far;
        case Shift::FullRight: return far;
        case Shift::None: break;
    }
    return 0;
}

}  // namespace

namespace MonsterAnimations {

engine::Sprite* play(engine::Node& layer, const engine::Node& monster, MonsterAnimation which,
                     std::function<void(engine::Node*)> finished) {
    const Burst& burst = burstOf(which);
    auto sprite = engine::Sprite::create(burst.startPicture);
    auto frames = engine::Animate::create(burst.frames, burst.secondsPerFrame);
    sprite->setPosition(monster.position() +
                        engine::Vec2{shiftX(burst.shift, monster.contentSize().width), 0});
    engine::Sprite* raw = layer.addChild(std::move(sprite));
    raw->runAction(engine::Sequence::create(std::move(frames),
                                            engine::CallFunc::create(std::move(finished))));
    return raw;
}

}  // namespace MonsterAnimations
