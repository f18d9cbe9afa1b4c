#pragma once
// The boards in memory: each player's best game per mode, of all time, of
// this day and of this week (UTC), in rank order, so that a read costs a few
// binary searches and never the database.
#include <array>
#include <cstdint>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "replay/GameModes.h"
#include "scores/ListedGame.h"
#include "scores/Period.h"
#include "scores/PlayerIndex.h"
#include "scores/Ranking.h"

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
    // The board's version: any change makes a new one. `entriesKept`: the
    // entries were left out, the board being at the version the caller had.
    std::uint64_t version = 0;
    bool entriesKept = false;
};

class Board {
public:
    static constexpr int kModes = GameModes::Count;

    Board();

    // Takes a listed game into its mode's boards: all time's, and its day's
    // and week's when those are the boards' own or later ones (a later one
    // empties the board first: a new period has begun).
    void add(const ListedGame& game);
    // At start, before anything else: the bests of the periods starting at
    // `dayStart` and `weekStart`, one by one, then loaded().
    void load(const BestGame& best);
    void loaded(std::int64_t dayStart, std::int64_t weekStart, std::int64_t lastSeq);

    // Puts `player`'s bests, as the database now counts them after an
    // operator's removal, in place of what the boards held of them (none: the
    // player is on no board).
    void replace(const std::string& player, const std::vector<BestGame>& bests);

    // A board as it stands at `now`: a day's or a week's board from before
    // the period holding `now` is empty. With the version `known` the caller
    // holds the entries of already, they are left out.
    BoardPage page(int mode, Period period, int top, const std::string& player, std::int64_t now,
                   std::uint64_t known = 0) const;
    // Where `game` stands among the all-time bests of its mode: 1 + how many
    // rank before it (its player's own better game included).
    std::int64_t rankOf(const ListedGame& game) const;
    std::int64_t lastSeq() const;
    // Takes `other`'s boards (loaded afresh after an operator's removal) and
    // leaves it this one's.
    void swap(Board& other);

private:
    struct Held {
        Ranking ranking;
        std::int64_t starts = 0;
        std::vector<Ranking::Entry> loading;
        std::uint64_t version = 0;
    };
    Held& held(int mode, Period period) { return boards_[static_cast<std::size_t>((mode - 1) * kPeriods + static_cast<int>(period))]; }
    const Held& held(int mode, Period period) const {
        return boards_[static_cast<std::size_t>((mode - 1) * kPeriods + static_cast<int>(period))];
    }

    void flushLoad();  // numbers the players of the rows loaded so far
    bool changes(const ListedGame& game) const;  // whether add(game) would change anything

    mutable std::shared_mutex mutex_;
    PlayerIndex players_;
    // Rows loaded and not yet numbered: their players are numbered many at once.
    struct Pending {
        Held* board;
        Ranking::Entry entry;
    };
    std::vector<Pending> pending_;
    std::vector<std::array<char, 36>> pendingIds_;
    std::vector<Held> boards_;
    std::int64_t lastSeq_ = 0;
    std::uint64_t versions_ = 0;
};

}  // namespace scores
