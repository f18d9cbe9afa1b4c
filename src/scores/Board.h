#pragma once
// The boards in memory: each player's best game per mode, in rank order, so
// that a read costs a few tree steps and never the database.
#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>

#include "replay/GameModes.h"
#include "scores/ListedGame.h"

namespace scores {

struct BoardEntry {
    std::int64_t rank = 0;
    std::string player;
    std::int64_t score = 0;
    std::int64_t at = 0;
};

struct BoardPage {
    std::int64_t total = 0;
    std::vector<BoardEntry> entries;
    std::optional<BoardEntry> you;
};

class Board {
public:
    static constexpr int kModes = GameModes::Count;

    // Takes a listed game in; a player's worse game changes nothing.
    void add(const ListedGame& game);
    BoardPage page(int mode, int top, const std::string& player) const;
    // Where `game` stands among the bests of its mode: 1 + how many rank
    // before it (its player's own better game included).
    std::int64_t rankOf(const ListedGame& game) const;
    std::int64_t lastSeq() const;

private:
    struct Id {
        std::uint64_t hi, lo;
        bool operator==(const Id&) const = default;
    };
    struct IdHash {
        std::size_t operator()(const Id& id) const { return id.hi * 31 + id.lo; }
    };
    // Higher scores first; of equal ones, the earlier listed.
    struct Key {
        std::int64_t negScore;
        std::int64_t seq;
        bool operator<(const Key& o) const { return negScore != o.negScore ? negScore < o.negScore : seq < o.seq; }
    };
    struct Value {
        Id player;
        std::int64_t at;
    };
    using Tree = __gnu_pbds::tree<Key, Value, std::less<Key>, __gnu_pbds::rb_tree_tag,
                                  __gnu_pbds::tree_order_statistics_node_update>;
    struct Mode {
        Tree ranked;
        std::unordered_map<Id, Key, IdHash> best;
    };
    static Id idOf(const std::string& canonical);
    static std::string textOf(const Id& id);

    mutable std::shared_mutex mutex_;
    std::array<Mode, kModes> modes_;
    std::int64_t lastSeq_ = 0;
};

}  // namespace scores
