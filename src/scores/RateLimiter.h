#pragma once
// At most N requests a minute per key (a player id, an address): the times
// of the last minute's requests are kept, to the millisecond, so the count
// is exact (requests of one millisecond are kept as one time and a count,
// and leave the minute with the last of them).
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace scores {

class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;
    explicit RateLimiter(std::int64_t perMinute) : perMinute_(perMinute) {}

    // 0 when the request may go ahead (it is counted), else the whole seconds
    // until it may.
    int take(std::string_view key, Clock::time_point now = Clock::now());
    // What take would say, without counting anything.
    int wait(std::string_view key, Clock::time_point now = Clock::now());
    // Forgets keys with nothing in the last minute.
    void purge(Clock::time_point now = Clock::now());

    // The requests of one millisecond (or one alone).
    struct Group {
        Clock::time_point first, last;
        std::int64_t count;
    };
    struct Times {
        std::deque<Group> groups;
        std::int64_t count = 0;
    };

private:
    // Keys looked up as they come, without a string made for each.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    struct Shard {
        std::mutex mutex;
        std::unordered_map<std::string, Times, Hash, std::equal_to<>> times;
    };
    Shard& shardOf(std::string_view key) { return shards_[Hash{}(key) % shards_.size()]; }

    std::int64_t perMinute_;
    std::array<Shard, 16> shards_;
};

}  // namespace scores
