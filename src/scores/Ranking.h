#pragma once
// One board: the best game of each player in one mode and one period, in rank
// order. Kept in short sorted runs rather than a tree of nodes: at a million
// players that is a quarter of the memory. Beside the runs, each run's last
// key and how many entries come before it: a rank is two binary searches,
// one of them in one array.
#include <cstdint>
#include <optional>
#include <utility>
#include <unordered_map>
#include <vector>

namespace scores {

class Ranking {
public:
    // Higher scores first; of equal ones, the earlier listed.
    struct Key {
        std::int64_t negScore = 0;
        std::int64_t seq = 0;  // 0: none
        bool operator<(const Key& o) const { return negScore != o.negScore ? negScore < o.negScore : seq < o.seq; }
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        std::uint32_t player;
        std::uint32_t atSeconds;  // the boards show when to the second
    };

    // `dense`: most players will be on it (all time), so a player's best is
    // found in an array by number rather than a hash map.
    explicit Ranking(bool dense) : dense_(dense) {}

    // Takes a player's game in; a worse one than their best changes nothing
    // (false).
    bool offer(const Entry& entry);
    // Takes a player off (their games were removed).
    void remove(std::uint32_t player);
    // Builds it from one entry per player, in any order (at start).
    void load(std::vector<Entry> entries);
    void clear();

    std::size_t size() const { return size_; }
    std::optional<Key> bestOf(std::uint32_t player) const;
    // 1 + how many entries rank before `key`.
    std::int64_t rankOf(const Key& key) const;
    const Entry* entryOf(const Key& key) const;
    // Both at once: the rank of `key`, and its entry if it is on the board.
    std::pair<std::int64_t, const Entry*> find(const Key& key) const;
    // The first `count` entries, in rank order.
    template <class Visit>
    void top(std::size_t count, Visit visit) const {
        for (const auto& run : runs_)
            for (const Entry& e : run) {
                if (count-- == 0) return;
                visit(e);
            }
    }

private:
    static constexpr std::size_t kRun = 1024;
    std::size_t runOf(const Key& key) const;  // the run that holds or would hold `key`
    void setBest(std::uint32_t player, const Key& key);
    void insert(const Entry& entry);
    void erase(const Key& key);
    void indexFrom(std::size_t run);  // lasts_ and before_ again, from `run` on

    bool dense_;
    std::vector<std::vector<Entry>> runs_;
    std::vector<Key> lasts_;            // each run's last key
    std::vector<std::uint32_t> before_;  // how many entries the runs before each hold
    std::size_t size_ = 0;
    std::vector<Key> denseBest_;
    std::unordered_map<std::uint32_t, Key> sparseBest_;
};

}  // namespace scores
