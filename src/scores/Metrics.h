#pragma once
// What the service counts for an operator's monitoring, written as
// Prometheus text at GET /metrics on a listener of its own (--metrics).
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace scores {

class Metrics {
public:
    // One request answered: its route ("games", "boards", "health",
    // "api-other", "site", "unread") and status.
    void answered(std::string_view route, unsigned status);
    // A game refused, by its reason code (or "http-STATUS" when it has none).
    void refused(std::string_view reason);
    void replayed(double seconds);
    void databaseError();

    std::atomic<std::int64_t> connections{0};

    // The text, with the replays waiting at this moment.
    std::string text(std::int64_t replaysWaiting) const;

    // The route a request's path counts under.
    static std::string_view routeOf(std::string_view path);

private:
    static constexpr double kReplayBuckets[] = {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};
    // Every request is counted: by the network threads, each in counters of
    // its own where it can, so that no two of them pass one cache line to
    // and fro a request.
    static constexpr std::string_view kRoutes[] = {"api-other", "boards", "games", "health", "site", "unread"};
    static constexpr unsigned kFirstStatus = 100, kStatuses = 500;
    struct alignas(64) Counts {
        std::atomic<std::uint64_t> n[std::size(kRoutes) * kStatuses] = {};
    };
    std::array<Counts, 4> counts_;
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, unsigned>, std::uint64_t> requests_;  // routes and statuses of no counter
    std::map<std::string, std::uint64_t> refusals_;
    std::uint64_t replayBuckets_[std::size(kReplayBuckets)] = {};
    std::uint64_t replays_ = 0;
    double replaySeconds_ = 0;
    std::uint64_t databaseErrors_ = 0;
};

}  // namespace scores
