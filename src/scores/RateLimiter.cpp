#include "scores/RateLimiter.h"

#include <functional>
#include <optional>

namespace scores {

namespace {

// Drops the times older than a minute; then nothing when one more fits
// under `most`, else the whole seconds until it does.
std::optional<int> secondsUntilRoom(std::deque<RateLimiter::Clock::time_point>& times, std::int64_t most,
                     RateLimiter::Clock::time_point now) {
    const auto minute = std::chrono::minutes(1);
    while (!times.empty() && times.front() + minute <= now) times.pop_front();
    if (static_cast<std::int64_t>(times.size()) < most) return std::nullopt;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(times.front() + minute - now).count();
    return static_cast<int>((wait + 999) / 1000);
}

}  // namespace

int RateLimiter::take(const std::string& key, Clock::time_point now) {
    Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
    std::lock_guard lock(shard.mutex);
    auto& times = shard.times[key];
    if (const auto wait = secondsUntilRoom(times, perMinute_, now)) return *wait;
    times.push_back(now);
    return 0;
}

int RateLimiter::wait(const std::string& key, Clock::time_point now) {
    Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
    std::lock_guard lock(shard.mutex);
    const auto it = shard.times.find(key);
    return it == shard.times.end() ? 0 : secondsUntilRoom(it->second, perMinute_, now).value_or(0);
}

void RateLimiter::purge(Clock::time_point now) {
    for (Shard& shard : shards_) {
        std::lock_guard lock(shard.mutex);
        for (auto it = shard.times.begin(); it != shard.times.end();) {
            if (it->second.empty() || it->second.back() + std::chrono::minutes(1) <= now)
                it = shard.times.erase(it);
            else
                ++it;
        }
    }
}

}  // namespace scores
