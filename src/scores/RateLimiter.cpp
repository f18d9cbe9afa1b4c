#include "scores/RateLimiter.h"

#include <algorithm>
#include <optional>

namespace scores {

namespace {

// Drops the times older than a minute; then nothing when one more fits
// under `most`, else the whole seconds until it does.
std::optional<int> secondsUntilRoom(RateLimiter::Times& times, std::int64_t most, RateLimiter::Clock::time_point now) {
    const auto minute = std::chrono::minutes(1);
    auto& groups = times.groups;
    while (!groups.empty() && groups.front().last + minute <= now) {
        times.count -= groups.front().count;
        groups.pop_front();
    }
    if (times.count < most) return std::nullopt;
    // Room comes when enough of the oldest have left.
    std::int64_t left = times.count;
    for (const auto& g : groups) {
        left -= g.count;
        if (left < most) {
            // Never 0: that would say the request may go ahead.
            return static_cast<int>(std::max<std::int64_t>(1, std::chrono::ceil<std::chrono::seconds>(g.last + minute - now).count()));
        }
    }
    return 60;  // most is 0
}

}  // namespace

int RateLimiter::take(std::string_view key, Clock::time_point now) {
    Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    auto found = shard.times.find(key);
    if (found == shard.times.end()) found = shard.times.emplace(std::string(key), Times{}).first;
    Times& times = found->second;
    if (const auto wait = secondsUntilRoom(times, perMinute_, now)) return *wait;
    if (!times.groups.empty() && now - times.groups.back().first < std::chrono::milliseconds(1) &&
        now >= times.groups.back().last) {
        times.groups.back().last = now;
        ++times.groups.back().count;
    } else {
        times.groups.push_back({now, now, 1});
    }
    ++times.count;
    return 0;
}

int RateLimiter::wait(std::string_view key, Clock::time_point now) {
    Shard& shard = shardOf(key);
    std::lock_guard lock(shard.mutex);
    const auto it = shard.times.find(key);
    return it == shard.times.end() ? 0 : secondsUntilRoom(it->second, perMinute_, now).value_or(0);
}

void RateLimiter::purge(Clock::time_point now) {
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        for (auto it = shard.times.begin(); it != shard.times.end();) {
            if (it->second.groups.empty() || it->second.groups.back().last + std::chrono::minutes(1) <= now)
                it = shard.times.erase(it);
            else
                ++it;
        }
    }
}

}  // namespace scores
