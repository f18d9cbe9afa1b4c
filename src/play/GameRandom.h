#pragma once
// The candies' random numbers: the 48-bit linear congruential sequence that
// lrand48 draws from, started where an unseeded C library starts it and never
// seeded, so that the same input at the same steps gives the same candies on
// every build. It runs on from game to game within a run; the number of
// numbers drawn since the run began is its position, which a game's
// recording names so that its replay can jump there at once.
#include <cstdint>

class GameRandom {
public:
    // The next number, 0 to 2^31 - 1, as lrand48 gives it.
    static long next();
    // Numbers drawn since the run began.
    static std::uint64_t draws();
    // The sequence as it is after `count` draws from its start, reached in
    // about 48 steps rather than one by one.
    static void jumpTo(std::uint64_t count);
};
