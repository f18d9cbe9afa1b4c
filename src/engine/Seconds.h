#pragma once
// Simulated time is summed in double in steps of 1/60 s, while the game hands
// durations and intervals over as floats. 3.4f is 3.4000000954 s, which would
// end a 3.4 s fall one step late; so a float is read as the shortest decimal
// that prints back to it (3.4), and "time is up" allows a tolerance far below
// one step for the rounding of the sums.
#include <charconv>

namespace engine {

constexpr double kTimeTolerance = 1e-9;

inline double decimalSeconds(float value) {
    char text[32];
    const auto printed = std::to_chars(text, text + sizeof text, value);
    double result = value;
    if (printed.ec == std::errc()) std::from_chars(text, printed.ptr, result);
    return result;
}

inline bool timeIsUp(double elapsed, double duration) {
    return elapsed >= duration - kTimeTolerance;
}

}  // namespace engine
