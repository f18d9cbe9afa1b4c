#include "play/GameRandom.h"

namespace {

constexpr std::uint64_t kMultiplier = 0x5DEECE66DULL;
constexpr std::uint64_t kIncrement = 0xB;
constexpr std::uint64_t kMask = (std::uint64_t{1} << 48) - 1;

struct Sequence {
    std::uint64_t state = 0;  // where an unseeded lrand48 starts
    std::uint64_t draws = 0;
};

Sequence& sequence() {
    static Sequence s;
    return s;
}

}  // namespace

long GameRandom::next() {
    Sequence& s = sequence();
    s.state = (kMultiplier * s.state + kIncrement) & kMask;
    ++s.draws;
    return static_cast<long>(s.state >> 17);
}

std::uint64_t GameRandom::draws() { return sequence().draws; }

void GameRandom::jumpTo(std::uint64_t count) {
    // x -> a x + c, applied `count` times, is x -> A x + C: square the step
    // for each bit of the count.
    std::uint64_t a = kMultiplier, c = kIncrement;  // the step for the current bit
    std::uint64_t A = 1, C = 0;                     // the whole jump so far
    for (std::uint64_t n = count; n; n >>= 1) {
        if (n & 1) {
            A = (A * a) & kMask;
            C = (C * a + c) & kMask;
        }
        c = ((a + 1) * c) & kMask;
        a = (a * a) & kMask;
    }
    Sequence& s = sequence();
    s.state = C & kMask;  // from the start, 0
    s.draws = count;
    (void)A;
}
