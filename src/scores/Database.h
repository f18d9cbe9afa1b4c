#pragma once
// Where listed games are kept: SQLite on one machine, PostgreSQL for more.
// The same schema on both, brought up to date by numbered migrations at
// start; every query takes its values as parameters.
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "scores/ListedGame.h"

namespace scores {

// The database can't be reached (or wrote nothing): the request gets a 503
// and the next one tries to connect again.
class DatabaseLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A listed game with the recording the service kept of it, if it kept one:
// what an operator exports and imports.
struct KeptGame {
    ListedGame listing;
    std::optional<std::string> record;
};

// A game to list, with what goes with it in the listing's own commit.
struct Listing {
    ListedGame game;
    // Its recording to keep (as KeptRecording::pack made it), when it is
    // listed and has none kept yet.
    std::optional<std::string> keep;
    // The key of its recorded play (KeptRecording::playKey), or "": a play
    // is listed once, whoever sends it, and the first to claim it holds it.
    std::string play;
    // The play's holder was waited for and never showed: a holder that is
    // still not listed gives the play to this game.
    bool takeOver = false;
};

struct ListingOutcome {
    enum class What {
        listed,  // stored now
        known,   // a game of its id was listed already
        copy,    // its play is `original`'s
        held,    // its play is claimed by `holder`, which isn't listed (yet)
    };
    What what = What::listed;
    ListedGame original;
    std::string holder;
    // Listed: the board name its player was given now, when it isn't the
    // one the id makes (the id's own name is taken).
    std::optional<std::string> renamed;
};

// One operator's change, as every copy of the service follows it.
struct Change {
    std::int64_t seq = 0;
    std::string what;  // "remove-game", "remove-player", "restore-player"
    std::string id;    // the game's or the player's
    std::int64_t at = 0;
};

class Database {
public:
    virtual ~Database() = default;
    virtual const char* kind() const = 0;  // "sqlite" or "postgresql"

    // Another connection to the same database (for the commits, which
    // then wait for no other call), or nothing when it has none.
    virtual std::unique_ptr<Database> another() const { return nullptr; }

    // Applies the migrations that this database lacks.
    virtual void migrate() = 0;
    // migrate(), then names the players listed before names were kept.
    void prepare();
    // Gives each player without a board name one: the name its id makes,
    // or when that is taken, the next free one of PlayerName::of(id, 1, 2...).
    void name(const std::vector<std::string>& players);
    // The players of names given other than their id's own, of seq greater
    // than `seq` or one of `alsoSeqs`: {seq, player, name}.
    struct Renamed {
        std::int64_t seq;
        std::string player, name;
    };
    virtual std::vector<Renamed> renamedAfter(std::int64_t seq, const std::vector<std::int64_t>& alsoSeqs) = 0;
    virtual std::optional<ListedGame> find(const std::string& game) = 0;
    // Stores `game` durably (its seq is set) and returns true; false when a
    // game of that id is listed already.
    bool insert(ListedGame& game);
    // Lists the games in one transaction, one durable commit for them all,
    // each with what goes with it (see Listing); their seq is set when they
    // are listed. Nothing is stored when it throws.
    virtual std::vector<ListingOutcome> listAll(std::vector<Listing>& listings) = 0;
    // Games of seq greater than `seq`, in seq order, at most `limit`.
    virtual std::vector<ListedGame> after(std::int64_t seq, int limit) = 0;
    // Every player's best in each mode, of all time and of the day and week
    // starting at `dayStart` and `weekStart`; then the last seq listed.
    virtual std::int64_t bests(std::int64_t dayStart, std::int64_t weekStart,
                               const std::function<void(const BestGame&)>& each) = 0;
    // One player's bests, as bests() gives them.
    virtual void bestsOf(const std::string& player, std::int64_t dayStart, std::int64_t weekStart,
                         const std::function<void(const BestGame&)>& each) = 0;
    // Drops the bests of days and weeks that began before these.
    // A few thousand at a time, so that listings meanwhile wait for none of
    // it long; how many went (0: none are left).
    virtual std::int64_t forgetBests(std::int64_t dayBefore, std::int64_t weekBefore) = 0;

    // Listed games (those an operator removed left out) of seq greater than
    // `seq`, in seq order, at most `limit`, with their kept recordings.
    virtual std::vector<KeptGame> exportAfter(std::int64_t seq, int limit) = 0;
    // Lists `games` as they are, in one transaction, with their times and
    // recordings: nothing replayed. A game id listed already is skipped.
    // Returns how many were new.
    virtual std::size_t importGames(const std::vector<KeptGame>& games) = 0;

    // Listed games of these seqs, in seq order: those a copy of the service
    // hasn't seen yet below the last it saw (their commits came late).
    virtual std::vector<ListedGame> gamesIn(const std::vector<std::int64_t>& seqs) = 0;
    // The operator's changes of seq greater than `seq` or one of `alsoSeqs`,
    // in seq order.
    virtual std::vector<Change> changesAfter(std::int64_t seq, const std::vector<std::int64_t>& alsoSeqs) = 0;
    // Applies an operator's change (`what` as in Change) in one transaction
    // with its line in the changes (the database's triggers count the
    // player's bests again).
    // False when there is nothing to change: no such listed game, a player
    // removed already or not removed.
    virtual bool change(const std::string& what, const std::string& id) = 0;
    virtual std::vector<std::string> removedPlayers() = 0;
    // The best `n` of all time in `mode`, best first.
    virtual std::vector<ListedGame> top(int mode, int n) = 0;
    // The recording kept of a listed game, as it is stored (compressed:
    // keptRecording gives it as text).
    virtual std::optional<std::string> keptRecord(const std::string& game) = 0;
    // The recording kept of a listed game, as text; nothing when none was
    // kept (or it is damaged).
    std::optional<std::string> keptRecording(const std::string& game);

    // "sqlite:FILE" or "postgresql://..."; throws std::runtime_error naming
    // what is wrong.
    static std::unique_ptr<Database> open(const std::string& url);
    // Row numbers as one bound value, "1,2,3" between `open` and `close`: a
    // JSON array for SQLite's json_each, an array literal for PostgreSQL.
    static std::string seqList(const std::vector<std::int64_t>& seqs, char open, char close);

protected:
    struct Migration {
        int version;
        const char* sqlite;
        const char* postgresql;
    };
    static const std::vector<Migration>& migrations();

    // The ones of `players` that have a name.
    virtual std::vector<std::string> namedAmong(const std::vector<std::string>& players) = 0;
    // Gives each {player, name} its name unless the player has one or the
    // name is taken, in one transaction (`renamed`: listed in renamed_players
    // too); returns the players named.
    virtual std::vector<std::string> claimNames(const std::vector<std::pair<std::string, std::string>>& rows,
                                                bool renamed) = 0;
    virtual bool namesFilled() = 0;
    virtual void markNamesFilled() = 0;
    // Listed players without a name, in the order of their first listing.
    virtual std::vector<std::string> unnamedPlayers() = 0;

    // Gives `player` a board name, the one its id makes (unless `ownTried`)
    // or else the next free one of PlayerName::of(id, 1, 2...): `claim(name,
    // renamed)` takes a name for the player unless it is taken or the player
    // has one (true when it took it), `named()` says whether the player has
    // one. Returns the name given when it isn't the id's own.
    static std::optional<std::string> nameOne(const std::string& player, bool ownTried,
                                              const std::function<bool()>& named,
                                              const std::function<bool(const std::string&, bool)>& claim);
};

}  // namespace scores
