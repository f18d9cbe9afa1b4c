#pragma once
#include <cstdint>
#include <string>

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

}  // namespace scores
