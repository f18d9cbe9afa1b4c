/*
 * Keeps the cursor's awaited numbers: saw() adds those that a new highest number skips and drops
 * one that arrives late, and aged() gives up on old ones.
 */
#include "scores/SeqCursor.h"

#include <algorithm>

namespace scores {

std::vector<std::int64_t> SeqCursor::awaited() const {
    std::vector<std::int64_t> out;
    out.reserve(awaited_.size());
    for (const auto& [seq, rounds] : awaited_) out.push_back(seq);
    return out;
}

void SeqCursor::saw(std::int64_t seq) {
    if (seq <= high_) {
        awaited_.erase(seq);
        return;
    }
    const std::int64_t most = static_cast<std::int64_t>(kMostAwaited);
    // High 5, then 8 seen: 6 and 7 are awaited from 0 rounds. Starting at seq - most bounds a huge
    // jump.
    for (std::int64_t s = std::max(high_ + 1, seq - most); s < seq; ++s) awaited_.emplace(s, 0);
    high_ = seq;
    while (awaited_.size() > kMostAwaited) awaited_.erase(awaited_.begin());
}

void SeqCursor::aged() {
    for (auto it = awaited_.begin(); it != awaited_.end();) {
        if (++it->second > kRounds)
            it = awaited_.erase(it);
        else
            ++it;
    }
}

}  // namespace scores
