#pragma once
// Where a copy of the service stands in a table numbered as rows are written
// (the games, the operator's changes): the highest number seen, and the
// numbers below it not seen yet. Numbers are taken in order but commits land
// in any order, so a number passed over may still arrive: it is asked for
// again at every read until it does, or until it has been missing for long
// enough that nothing can still be committing it (a number taken by a write
// that failed or found its game listed already never arrives).
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace scores {

class SeqCursor {
public:
    // Reads that answered a number stays awaited for: at 4 reads a second,
    // a minute of the database answering, far past any write's time.
    static constexpr int kRounds = 240;
    // At most this many awaited at once (the latest).
    static constexpr std::size_t kMostAwaited = 10000;

    explicit SeqCursor(std::int64_t high = 0) : high_(high) {}
    std::int64_t high() const { return high_; }
    // The numbers below high() still to be read, in order.
    std::vector<std::int64_t> awaited() const;
    // A row of this number was read.
    void saw(std::int64_t seq);
    // A read of everything above high() and of every awaited number answered.
    void aged();

private:
    std::int64_t high_;
    std::map<std::int64_t, int> awaited_;  // number -> reads it has been missing from
};

}  // namespace scores
