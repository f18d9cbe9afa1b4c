#include "scores/Clock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace scores {

std::int64_t Clock::nowMillis() {
    static const char* const file = std::getenv("HUEMUNCH_SCORES_CLOCK");
    if (file && *file) {
        if (std::FILE* f = std::fopen(file, "r")) {
            long long millis = 0;
            const bool read = std::fscanf(f, "%lld", &millis) == 1;
            std::fclose(f);
            if (read) return millis;
        }
        // Unreadable (being rewritten): the system's time is as good a guess.
    }
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace scores
