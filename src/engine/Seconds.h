#pragma once
// Simulated time is summed in double in steps of 1/60 s, while the game hands
// durations and intervals over as floats. 3.4f is 3.4000000954 s, which would
// end a 3.4 s fall one step late; so a float is read as the shortest decimal
// that prints back to it (3.4), and "time is up" allows a tolerance far below
// one step for the rounding of the sums.
#include "engine/DecimalText.h"

namespace engine {

constexpr double kTimeTolerance = 1e-9;

inline double decimalSeconds(float value) {
    double result = value;
    readDouble(shortestText(value), result);
    return result;
}

inline bool timeIsUp(double elapsed, double duration) {
    return elapsed >= duration - kTimeTolerance;
}

}  // namespace engine
