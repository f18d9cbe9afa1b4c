/*
 * Counts events and writes the totals as one Prometheus text. Answered requests go to lock-free
 * counters, in a set picked by thread, or to a map under the mutex when the route or status has no
 * counter; refusals, replays and database errors take the mutex. Writing the text holds that mutex
 * and adds both kinds of request counts together, so a route and status appear on one line.
 */
#include "scores/Metrics.h"

#include <cstdio>

namespace scores {

void Metrics::answered(std::string_view route, unsigned status) {
    static std::atomic<unsigned> threads{0};
    // Threads are numbered at their first answer and take one of the four sets by remainder. A
    // fifth thread shares the first one's set, and fetch_add keeps the shared counts exact.
    thread_local const unsigned mine = threads++;
    for (std::size_t r = 0; r < std::size(kRoutes); ++r) {
        if (kRoutes[r] != route || status < kFirstStatus || status >= kFirstStatus + kStatuses) continue;
        // Each route has a row of 500 statuses: "games" is row 2, so its 404 is at 2 * 500 + 404 -
        // 100 = 1304.
        counts_[mine % counts_.size()].n[r * kStatuses + status - kFirstStatus].fetch_add(1, std::memory_order_relaxed);
        return;
    }
    std::lock_guard lock(mutex_);
    ++requests_[{std::string(route), status}];
}

void Metrics::refused(std::string_view reason) {
    std::lock_guard lock(mutex_);
    ++refusals_[std::string(reason)];
}

void Metrics::replayed(double seconds) {
    std::lock_guard lock(mutex_);
    ++replays_;
    replaySeconds_ += seconds;
    // Buckets are cumulative, as Prometheus expects: 0.03 s counts in 0.05 and every larger one.
    // 12 s counts in none of them, and shows in the +Inf bucket because that is written from
    // replays_.
    for (std::size_t i = 0; i < std::size(kReplayBuckets); ++i)
        if (seconds <= kReplayBuckets[i]) ++replayBuckets_[i];
}

void Metrics::databaseError() {
    std::lock_guard lock(mutex_);
    ++databaseErrors_;
}

// The names returned are all in kRoutes, so statuses 100 to 599 counted under them don't need the
// mutex. "/api/v1/boards" without a last slash is "api-other", and "/apis" is "site".
std::string_view Metrics::routeOf(std::string_view path) {
    if (path == "-") return "unread";
    if (path == "/api/v1/games") return "games";
    if (path == "/api/v1/health") return "health";
    if (path.rfind("/api/v1/boards/", 0) == 0) return "boards";
    if (path.rfind("/api/", 0) == 0 || path == "/api") return "api-other";
    return "site";
}

std::string Metrics::text(std::int64_t replaysWaiting) const {
    std::lock_guard lock(mutex_);
    // A copy, since the sums below are added into it: put into requests_ itself, they would be
    // counted again at the next call.
    auto requests = requests_;
    for (std::size_t r = 0; r < std::size(kRoutes); ++r)
        for (unsigned s = 0; s < kStatuses; ++s) {
            std::uint64_t n = 0;
            for (const Counts& c : counts_) n += c.n[r * kStatuses + s].load(std::memory_order_relaxed);
            if (n) requests[{std::string(kRoutes[r]), kFirstStatus + s}] += n;
        }
    std::string out;
    auto line = [&](const std::string& text) { out += text + "\n"; };
    auto number = [](double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.6g", v);
        return std::string(buffer);
    };
    line("# HELP huemunch_scores_requests_total Requests answered, by route and status.");
    line("# TYPE huemunch_scores_requests_total counter");
    for (const auto& [key, n] : requests)
        line("huemunch_scores_requests_total{route=\"" + key.first + "\",status=\"" + std::to_string(key.second) +
             "\"} " + std::to_string(n));
    line("# HELP huemunch_scores_refusals_total Games refused, by reason.");
    line("# TYPE huemunch_scores_refusals_total counter");
    for (const auto& [reason, n] : refusals_)
        line("huemunch_scores_refusals_total{reason=\"" + reason + "\"} " + std::to_string(n));
    line("# HELP huemunch_scores_replay_seconds Time a game's replay took.");
    line("# TYPE huemunch_scores_replay_seconds histogram");
    for (std::size_t i = 0; i < std::size(kReplayBuckets); ++i)
        line("huemunch_scores_replay_seconds_bucket{le=\"" + number(kReplayBuckets[i]) + "\"} " +
             std::to_string(replayBuckets_[i]));
    line("huemunch_scores_replay_seconds_bucket{le=\"+Inf\"} " + std::to_string(replays_));
    line("huemunch_scores_replay_seconds_sum " + number(replaySeconds_));
    line("huemunch_scores_replay_seconds_count " + std::to_string(replays_));
    line("# HELP huemunch_scores_replays_waiting Games waiting for their replay or in one.");
    line("# TYPE huemunch_scores_replays_waiting gauge");
    line("huemunch_scores_replays_waiting " + std::to_string(replaysWaiting));
    line("# HELP huemunch_scores_connections Client connections open.");
    line("# TYPE huemunch_scores_connections gauge");
    line("huemunch_scores_connections " + std::to_string(connections.load()));
    line("# HELP huemunch_scores_database_errors_total Calls the database failed or didn't answer in time.");
    line("# TYPE huemunch_scores_database_errors_total counter");
    line("huemunch_scores_database_errors_total " + std::to_string(databaseErrors_));
    return out;
}

}  // namespace scores
