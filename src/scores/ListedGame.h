#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "scores/Period.h"

namespace scores {

// One game on the boards, as stored.
struct ListedGame {
    std::string game;    // canonical UUIDs
    std::string player;
    int mode = 0;
    std::int64_t score = 0;
    std::int64_t at = 0;   // when it was listed, milliseconds since 1970 (UTC)
    std::int64_t seq = 0;  // the order of listing: ties go to the earlier
};

// A player's best of one mode in one period, as the database keeps it.
struct BestGame {
    Period period = Period::all;
    std::int64_t starts = 0;  // the period's start
    int mode = 0;
    std::string_view player;  // canonical
    std::int64_t score = 0;
    std::int64_t seq = 0;
    std::int64_t at = 0;
};

}  // namespace scores
