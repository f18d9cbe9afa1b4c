#include "scores/RateLimiter.h"

#include <functional>

namespace scores {

int RateLimiter::take(const std::string& key, Clock::time_point now) {
    Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
    std::lock_guard lock(shard.mutex);
    auto& times = shard.times[key];
    const auto minute = std::chrono::minutes(1);
    while (!times.empty() && times.front() + minute <= now) times.pop_front();
    if (static_cast<std::int64_t>(times.size()) >= perMinute_) {
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(times.front() + minute - now).count();
        return static_cast<int>((wait + 999) / 1000);
    }
    times.push_back(now);
    return 0;
}

int RateLimiter::wait(const std::string& key, Clock::time_point now) {
    Shard& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
    std::lock_guard lock(shard.mutex);
    const auto it = shard.times.find(key);
    if (it == shard.times.end()) return 0;
    auto& times = it->second;
    const auto minute = std::chrono::minutes(1);
    while (!times.empty() && times.front() + minute <= now) times.pop_front();
    if (static_cast<std::int64_t>(times.size()) < perMinute_) return 0;
    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(times.front() + minute - now).count();
    return static_cast<int>((wait + 999) / 1000);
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
