#pragma once
// The service's time: when a game is listed and which day and week the boards
// show. The system's clock, unless HUEMUNCH_SCORES_CLOCK names a file holding
// milliseconds since 1970, read each time: the tests move time past a day's
// or a week's start with it.
#include <cstdint>

namespace scores {

class Clock {
public:
    static std::int64_t nowMillis();
};

}  // namespace scores
