#include "scores/Period.h"

namespace scores {

std::int64_t periodStart(Period period, std::int64_t millis) {
    // Floor division, should a clock ever say a time before 1970.
    std::int64_t day = millis / kDayMillis;
    if (millis % kDayMillis < 0) --day;
    switch (period) {
        case Period::all: return 0;
        case Period::day: return day * kDayMillis;
        case Period::week: {
            // 1 January 1970 was a Thursday: day 0 is 3 days after a Monday.
            std::int64_t sinceMonday = (day + 3) % 7;
            if (sinceMonday < 0) sinceMonday += 7;
            return (day - sinceMonday) * kDayMillis;
        }
    }
    return 0;
}

const char* periodName(Period period) {
    switch (period) {
        case Period::day: return "day";
        case Period::week: return "week";
        case Period::all: break;
    }
    return "all";
}

std::optional<Period> periodNamed(std::string_view name) {
    if (name == "all") return Period::all;
    if (name == "day") return Period::day;
    if (name == "week") return Period::week;
    return std::nullopt;
}

}  // namespace scores
