/*
 * Keeps every mode's rankings in memory behind one shared mutex, so that readers run together and
 * a writer runs alone. Rows from the database come in through load() and loaded(), new games
 * through add(), and corrections through replace() or swap(); page() and rankOf() only read.
 * Scores are held negated, so that the smallest key is the best game, and players as numbers given
 * by the index. A changed board draws a new version, which page() uses to leave out entries the
 * caller already has.
 */
#include "scores/Board.h"

#include <algorithm>
#include <mutex>
#include <thread>

namespace scores {

namespace {
// Whole seconds fit 32 bits; the rest is dropped, so 1999 ms is stored as 1 and page() gives back
// 1000.
std::uint32_t secondsOf(std::int64_t millis) { return static_cast<std::uint32_t>(millis < 0 ? 0 : millis / 1000); }
}  // namespace

Board::Board() {
    boards_.reserve(kModes * kPeriods);
    // The order matches held(): mode by mode, its periods side by side. Versions start at 1, so
    // page()'s default `known` of 0 matches no board.
    for (int i = 0; i < kModes * kPeriods; ++i)
        boards_.push_back(Held{Ranking(static_cast<Period>(i % kPeriods) == Period::all), 0, {}, ++versions_});
}

// The caller holds the lock and has checked the mode. A new seq counts as a change even off the
// boards, since add() must move lastSeq_.
bool Board::changes(const ListedGame& game) const {
    if (game.seq > lastSeq_) return true;
    const auto player = players_.find(game.player);
    if (!player) return true;
    for (const Period period : {Period::all, Period::day, Period::week}) {
        const Held& h = held(game.mode, period);
        const std::int64_t starts = periodStart(period, game.at);
        if (starts < h.starts) continue;
        if (starts > h.starts) return true;
        const auto best = h.ranking.bestOf(*player);
        // A score of 700 against a best of 500 compares -700 < -500, so it would change the board.
        if (!best || Ranking::Key{-game.score, game.seq} < *best) return true;
    }
    return false;
}

void Board::add(const ListedGame& game) {
    if (game.mode < 1 || game.mode > kModes) return;
    {
        // Most games taken in again (another copy's listing seen twice, this
        // copy's own in the database) change nothing: the readers aren't
        // held up for them.
        std::shared_lock look(mutex_);
        if (!changes(game)) return;
    }
    // Another thread may have written between the two locks, so everything below is decided
    // afresh.
    std::unique_lock lock(mutex_);
    if (game.seq > lastSeq_) lastSeq_ = game.seq;
    const Ranking::Entry entry{{-game.score, game.seq}, players_.intern(game.player), secondsOf(game.at)};
    for (const Period period : {Period::all, Period::day, Period::week}) {
        Held& h = held(game.mode, period);
        const std::int64_t starts = periodStart(period, game.at);
        if (starts < h.starts) continue;  // listed before this board's period: another copy's late news
        if (starts > h.starts) {
            h.ranking.clear();
            h.starts = starts;
            h.version = ++versions_;
        }
        if (h.ranking.offer(entry)) h.version = ++versions_;
    }
}

void Board::load(const BestGame& best) {
    // The id is copied into exactly 36 chars, so other lengths are skipped.
    if (best.mode < 1 || best.mode > kModes || best.player.size() != 36) return;
    // The pointer stays good because boards_ never grows after the constructor. Player 0 only
    // fills the place until flushLoad().
    pending_.push_back({&held(best.mode, best.period), {{-best.score, best.seq}, 0, secondsOf(best.at)}});
    std::copy(best.player.begin(), best.player.end(), pendingIds_.emplace_back().begin());
    if (best.seq > lastSeq_) lastSeq_ = best.seq;
    if (pending_.size() == 4096) flushLoad();
}

void Board::flushLoad() {
    std::vector<std::string_view> ids;
    ids.reserve(pendingIds_.size());
    // These views point into pendingIds_, which must stay untouched until the ids are numbered.
    for (const auto& id : pendingIds_) ids.emplace_back(id.data(), id.size());
    std::vector<std::uint32_t> numbers;
    players_.intern(ids, numbers);
    for (std::size_t i = 0; i < pending_.size(); ++i) {
        pending_[i].entry.player = numbers[i];
        pending_[i].board->loading.push_back(pending_[i].entry);
    }
    pending_.clear();
    pendingIds_.clear();
}

void Board::loaded(std::int64_t dayStart, std::int64_t weekStart, std::int64_t lastSeq) {
    std::unique_lock lock(mutex_);
    flushLoad();
    pending_.shrink_to_fit();
    pendingIds_.shrink_to_fit();
    // Each board sorts its own entries: the large ones on threads of their own.
    std::vector<std::thread> sorting;
    for (int mode = 1; mode <= kModes; ++mode) {
        for (const Period period : {Period::all, Period::day, Period::week}) {
            Held& h = held(mode, period);
            h.starts = period == Period::day ? dayStart : period == Period::week ? weekStart : 0;
            h.version = ++versions_;
            auto load = [&h] {
                h.ranking.load(std::move(h.loading));
                h.loading = {};
            };
            // Each thread touches one board only; versions are drawn before, on this thread.
            if (h.loading.size() > 100000) sorting.emplace_back(load);
            else load();
        }
    }
    // Joined under the lock, so no reader meets a half-sorted board.
    for (auto& t : sorting) t.join();
    // The newest game may be nobody's best, so the rows alone can leave lastSeq_ too low.
    if (lastSeq > lastSeq_) lastSeq_ = lastSeq;
}

void Board::replace(const std::string& player, const std::vector<BestGame>& bests) {
    std::unique_lock lock(mutex_);
    const auto number = players_.find(player);
    if (!number && bests.empty()) return;
    const std::uint32_t p = number ? *number : players_.intern(player);
    for (Held& h : boards_) {
        if (!h.ranking.bestOf(p)) continue;
        h.ranking.remove(p);
        h.version = ++versions_;
    }
    for (const BestGame& best : bests) {
        if (best.mode < 1 || best.mode > kModes) continue;
        Held& h = held(best.mode, best.period);
        // Unlike add(), a best of another period never moves the board on.
        if (best.starts != h.starts) continue;
        h.ranking.offer({{-best.score, best.seq}, p, secondsOf(best.at)});
        h.version = ++versions_;
    }
}

BoardPage Board::page(int mode, Period period, int top, const std::string& player, std::int64_t now,
                      std::uint64_t known) const {
    BoardPage page;
    std::shared_lock lock(mutex_);
    const Held& h = held(mode, period);
    if (h.starts != periodStart(period, now)) return page;  // its period is over; the next has no games yet
    const Ranking& r = h.ranking;
    page.total = static_cast<std::int64_t>(r.size());
    page.version = h.version;
    // The total and the player's own row are still filled in.
    page.entriesKept = known == h.version;
    if (!page.entriesKept) {
        std::int64_t rank = 0;
        page.entries.reserve(static_cast<std::size_t>(std::min<std::int64_t>(top, page.total)));
        r.top(static_cast<std::size_t>(top), [&](const Ranking::Entry& e) {
            page.entries.push_back(
                {++rank, players_.text(e.player), -e.key.negScore, std::int64_t{e.atSeconds} * 1000});
        });
    }
    if (!player.empty()) {
        if (const auto number = players_.find(player)) {
            if (const auto best = r.bestOf(*number)) {
                const auto [rank, e] = r.find(*best);
                page.you = BoardEntry{rank, player, -best->negScore,
                                      e ? std::int64_t{e->atSeconds} * 1000 : 0};
            }
        }
    }
    return page;
}

std::int64_t Board::rankOf(const ListedGame& game) const {
    std::shared_lock lock(mutex_);
    return held(game.mode, Period::all).ranking.rankOf({-game.score, game.seq});
}

std::int64_t Board::lastSeq() const {
    std::shared_lock lock(mutex_);
    return lastSeq_;
}

void Board::swap(Board& other) {
    // Both mutexes are taken together without deadlock, whichever board is named first.
    std::scoped_lock lock(mutex_, other.mutex_);
    // The index goes with the boards, whose entries hold its numbers.
    std::swap(players_, other.players_);
    std::swap(boards_, other.boards_);
    std::swap(lastSeq_, other.lastSeq_);
}

}  // namespace scores
