#pragma once
// At most N requests a minute per key (a player id, an address): the times
// of the last minute's requests are kept, so the count is exact.
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

namespace scores {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimiter(std::int64_t perMinute) : perMinute_(perMinute) {}

    // 0 when the request may go ahead (it is counted), else the whole seconds
    // until it may.
    int take(const std::string& key, Clock::time_point now = Clock::now());
    // What take would say, without counting anything.
    int wait(const std::string& key, Clock::time_point now = Clock::now());
    // Forgets keys with nothing in the last minute.
    void purge(Clock::time_point now = Clock::now());

private:
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, std::deque<Clock::time_point>> times;
    };
    std::int64_t perMinute_;
    std::array<Shard, 16> shards_;
};

}  // namespace scores
