/*
 * Keeps, for each mode, a tree of best games in rank order and a map from player to the key that
 * player holds in it. Both change together under the exclusive lock, while reads share the lock.
 * Ids arrive and leave as text but are stored as two 64-bit words.
 */
#include "scores/Board.h"

#include <mutex>

namespace scores {

// Expects lower-case hex: the first 16 digits fill hi, the rest lo, and 'c' gives 12.
Board::Id Board::idOf(const std::string& canonical) {
    Id id{0, 0};
    int n = 0;
    for (const char c : canonical) {
        if (c == '-') continue;
        const std::uint64_t v = static_cast<std::uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        (n < 16 ? id.hi : id.lo) = ((n < 16 ? id.hi : id.lo) << 4) | v;
        ++n;
    }
    return id;
}

std::string Board::textOf(const Id& id) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (int n = 0; n < 32; ++n) {
        if (n == 8 || n == 12 || n == 16 || n == 20) out += '-';
        const std::uint64_t word = n < 16 ? id.hi : id.lo;
        // Digit 0 is shifted down by 60 bits, digit 15 by 0; digit 16 starts again at the top of
        // lo.
        out += kHex[(word >> (4 * (15 - n % 16))) & 15];
    }
    return out;
}

void Board::add(const ListedGame& game) {
    if (game.mode < 1 || game.mode > kModes) return;
    std::unique_lock lock(mutex_);
    // Moves on even when the game is no player's best.
    if (game.seq > lastSeq_) lastSeq_ = game.seq;
    Mode& mode = modes_[game.mode - 1];
    const Id player = idOf(game.player);
    const Key key{-game.score, game.seq};
    auto found = mode.best.find(player);
    if (found != mode.best.end()) {
        // An equal key stops here too, so adding the same game twice changes nothing.
        if (!(key < found->second)) return;
        // The tree entry is found by the old key, so it must go before that key is overwritten.
        mode.ranked.erase(found->second);
        found->second = key;
    } else {
        mode.best.emplace(player, key);
    }
    mode.ranked.insert({key, Value{player, game.at}});
}

BoardPage Board::page(int mode, int top, const std::string& player) const {
    BoardPage page;
    std::shared_lock lock(mutex_);
    const Mode& m = modes_[mode - 1];
    page.total = static_cast<std::int64_t>(m.ranked.size());
    std::int64_t rank = 0;
    for (auto it = m.ranked.begin(); it != m.ranked.end() && rank < top; ++it)
        page.entries.push_back({++rank, textOf(it->second.player), -it->first.negScore, it->second.at});
    if (!player.empty()) {
        if (auto found = m.best.find(idOf(player)); found != m.best.end()) {
            const auto it = m.ranked.find(found->second);
            // order_of_key counts the smaller keys: 0 for the leader, hence the 1 added.
            page.you = BoardEntry{static_cast<std::int64_t>(m.ranked.order_of_key(found->second)) + 1, player,
                                  -found->second.negScore, it->second.at};
        }
    }
    return page;
}

std::int64_t Board::rankOf(const ListedGame& game) const {
    std::shared_lock lock(mutex_);
    const Mode& m = modes_[game.mode - 1];
    return static_cast<std::int64_t>(m.ranked.order_of_key(Key{-game.score, game.seq})) + 1;
}

std::int64_t Board::lastSeq() const {
    std::shared_lock lock(mutex_);
    return lastSeq_;
}

}  // namespace scores
