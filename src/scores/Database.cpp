#include "scores/Database.h"

#include <cstdio>
#include <unordered_set>

#include "scores/KeptRecording.h"
#include "scores/PlayerName.h"
#include "scores/PostgresDatabase.h"
#include "scores/SqliteDatabase.h"

#include <string>

namespace scores {

namespace {

// The bests of `game`'s player counted again from their listed games: those
// matching `where` (over g, the games), kept where `keep` holds (over the
// counted rows).
std::string recount(const std::string& where, const std::string& keep) {
    return "INSERT INTO bests SELECT kind, starts, mode, player, seq, score, listed_at FROM ("
           " SELECT kind, starts, mode, player, seq, score, listed_at, ROW_NUMBER() OVER ("
           "  PARTITION BY kind, starts, mode, player ORDER BY score DESC, seq) AS n FROM ("
           "  SELECT p.kind, CASE p.kind WHEN 0 THEN 0 WHEN 1 THEN g.listed_at - g.listed_at % 86400000"
           "   ELSE (g.listed_at / 86400000 - (g.listed_at / 86400000 + 3) % 7) * 86400000 END AS starts,"
           "   g.mode, g.player, g.seq, g.score, g.listed_at"
           "  FROM games g CROSS JOIN (SELECT 0 AS kind UNION ALL SELECT 1 UNION ALL SELECT 2) AS p"
           "  WHERE g.removed_at IS NULL AND " + where + ") AS periods) AS ranked WHERE n = 1 AND " + keep + ";";
}

// The three boards a game of `row` (NEW or OLD) counts on.
std::string periodsOf(const std::string& row) {
    return "mode = " + row + ".mode AND (kind = 0 OR (kind = 1 AND starts = " + row + ".listed_at - " + row +
           ".listed_at % 86400000) OR (kind = 2 AND starts = (" + row + ".listed_at / 86400000 - (" + row +
           ".listed_at / 86400000 + 3) % 7) * 86400000))";
}

// A listed game taken into its player's bests. SQLite names the table in the
// condition (it takes no alias in a trigger), PostgreSQL an alias.
std::string bestUpsert(const std::string& table, const std::string& alias) {
    return " INSERT INTO " + table + " (kind, starts, mode, player, seq, score, listed_at) VALUES"
           "  (0, 0, NEW.mode, NEW.player, NEW.seq, NEW.score, NEW.listed_at),"
           "  (1, NEW.listed_at - NEW.listed_at % 86400000, NEW.mode, NEW.player, NEW.seq, NEW.score, NEW.listed_at),"
           "  (2, (NEW.listed_at / 86400000 - (NEW.listed_at / 86400000 + 3) % 7) * 86400000, NEW.mode, NEW.player,"
           "   NEW.seq, NEW.score, NEW.listed_at)"
           " ON CONFLICT (kind, starts, mode, player) DO UPDATE SET"
           "  seq = excluded.seq, score = excluded.score, listed_at = excluded.listed_at"
           "  WHERE excluded.score > " + alias + ".score OR (excluded.score = " + alias + ".score AND excluded.seq < " +
           alias + ".seq);";
}

const std::string& removalsSqlite() {
    static const std::string sql =
        "DROP TRIGGER games_bests;"
        "CREATE TRIGGER games_bests AFTER INSERT ON games"
        " WHEN NEW.removed_at IS NULL AND NEW.player NOT IN (SELECT player FROM removed_players) BEGIN" +
        bestUpsert("bests", "bests") +
        " END;"
        "CREATE TRIGGER games_removed AFTER UPDATE OF removed_at ON games"
        " WHEN NEW.player NOT IN (SELECT player FROM removed_players) BEGIN"
        " DELETE FROM bests WHERE player = NEW.player AND " + periodsOf("NEW") + ";" +
        recount("g.player = NEW.player AND g.mode = NEW.mode", periodsOf("NEW")) +
        " END;"
        "CREATE TRIGGER players_removed AFTER INSERT ON removed_players BEGIN"
        " DELETE FROM bests WHERE player = NEW.player; END;"
        "CREATE TRIGGER players_restored AFTER DELETE ON removed_players BEGIN"
        " DELETE FROM bests WHERE player = OLD.player;" +
        recount("g.player = OLD.player", "1 = 1") + " END";
    return sql;
}

const std::string& removalsPostgresql() {
    static const std::string sql =
        "CREATE OR REPLACE FUNCTION games_bests() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF NEW.removed_at IS NOT NULL OR EXISTS (SELECT 1 FROM removed_players WHERE player = NEW.player) THEN"
        "  RETURN NULL; END IF;" +
        bestUpsert("bests AS b", "b") +
        " RETURN NULL; END $$;"
        "CREATE FUNCTION games_removed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF EXISTS (SELECT 1 FROM removed_players WHERE player = NEW.player) THEN RETURN NULL; END IF;"
        " DELETE FROM bests WHERE player = NEW.player AND " + periodsOf("NEW") + ";" +
        recount("g.player = NEW.player AND g.mode = NEW.mode", periodsOf("NEW")) +
        " RETURN NULL; END $$;"
        "CREATE TRIGGER games_removed AFTER UPDATE OF removed_at ON games FOR EACH ROW"
        " EXECUTE FUNCTION games_removed();"
        "CREATE FUNCTION players_removed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " IF TG_OP = 'INSERT' THEN DELETE FROM bests WHERE player = NEW.player; RETURN NULL; END IF;"
        " DELETE FROM bests WHERE player = OLD.player;" +
        recount("g.player = OLD.player", "1 = 1") +
        " RETURN NULL; END $$;"
        "CREATE TRIGGER players_removed AFTER INSERT OR DELETE ON removed_players FOR EACH ROW"
        " EXECUTE FUNCTION players_removed()";
    return sql;
}

const std::string& listedOnceAStatement() {
    static const std::string sql =
        "CREATE FUNCTION games_listed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
        " INSERT INTO bests AS b (kind, starts, mode, player, seq, score, listed_at)"
        " SELECT DISTINCT ON (kind, starts, mode, player) kind, starts, mode, player, seq, score, listed_at FROM ("
        "  SELECT p.kind, CASE p.kind WHEN 0 THEN 0 WHEN 1 THEN g.listed_at - g.listed_at % 86400000"
        "   ELSE (g.listed_at / 86400000 - (g.listed_at / 86400000 + 3) % 7) * 86400000 END AS starts,"
        "   g.mode, g.player, g.seq, g.score, g.listed_at"
        "  FROM listed g CROSS JOIN (VALUES (0), (1), (2)) AS p (kind)"
        "  WHERE g.removed_at IS NULL AND NOT EXISTS (SELECT 1 FROM removed_players r WHERE r.player = g.player))"
        "  AS periods ORDER BY kind, starts, mode, player, score DESC, seq"
        " ON CONFLICT (kind, starts, mode, player) DO UPDATE SET"
        "  seq = excluded.seq, score = excluded.score, listed_at = excluded.listed_at"
        "  WHERE excluded.score > b.score OR (excluded.score = b.score AND excluded.seq < b.seq);"
        " RETURN NULL; END $$;"
        "DROP TRIGGER games_bests ON games;"
        "DROP FUNCTION games_bests();"
        "CREATE TRIGGER games_listed AFTER INSERT ON games REFERENCING NEW TABLE AS listed"
        " FOR EACH STATEMENT EXECUTE FUNCTION games_listed()";
    return sql;
}

}  // namespace

std::string Database::seqList(const std::vector<std::int64_t>& seqs, char open, char close) {
    std::string out(1, open);
    for (const auto seq : seqs) {
        if (out.size() > 1) out += ',';
        out += std::to_string(seq);
    }
    return out + close;
}

const std::vector<Database::Migration>& Database::migrations() {
    // Append only: a migration once shipped is never edited.
    static const std::vector<Migration> list = {
        {1,
         "CREATE TABLE games (seq INTEGER PRIMARY KEY AUTOINCREMENT, game TEXT NOT NULL UNIQUE, "
         "player TEXT NOT NULL, mode INTEGER NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL)",
         "CREATE TABLE games (seq BIGSERIAL PRIMARY KEY, game TEXT NOT NULL UNIQUE, "
         "player TEXT NOT NULL, mode INTEGER NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL)"},
        // Each player's best per mode and period (kind 0 all time, 1 a day, 2 a
        // week from Monday; `starts` its first millisecond, UTC), kept by the
        // database itself in the listing's own transaction, whoever inserts:
        // start-up reads one row per player and board, not every game. The
        // games listed so far fill it once.
        {2,
         "CREATE TABLE bests (kind INTEGER NOT NULL, starts BIGINT NOT NULL, mode INTEGER NOT NULL, "
         "player TEXT NOT NULL, seq BIGINT NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL, "
         "PRIMARY KEY (kind, starts, mode, player)) WITHOUT ROWID;"
         "INSERT INTO bests SELECT kind, starts, mode, player, seq, score, listed_at FROM ("
         " SELECT kind, starts, mode, player, seq, score, listed_at, ROW_NUMBER() OVER ("
         "  PARTITION BY kind, starts, mode, player ORDER BY score DESC, seq) AS n FROM ("
         "  SELECT p.kind, CASE p.kind WHEN 0 THEN 0 WHEN 1 THEN g.listed_at - g.listed_at % 86400000"
         "   ELSE (g.listed_at / 86400000 - (g.listed_at / 86400000 + 3) % 7) * 86400000 END AS starts,"
         "   g.mode, g.player, g.seq, g.score, g.listed_at"
         "  FROM games g CROSS JOIN (SELECT 0 AS kind UNION ALL SELECT 1 UNION ALL SELECT 2) p)) WHERE n = 1;"
         "CREATE TRIGGER games_bests AFTER INSERT ON games BEGIN "
         " INSERT INTO bests (kind, starts, mode, player, seq, score, listed_at) VALUES"
         "  (0, 0, NEW.mode, NEW.player, NEW.seq, NEW.score, NEW.listed_at),"
         "  (1, NEW.listed_at - NEW.listed_at % 86400000, NEW.mode, NEW.player, NEW.seq, NEW.score, NEW.listed_at),"
         "  (2, (NEW.listed_at / 86400000 - (NEW.listed_at / 86400000 + 3) % 7) * 86400000, NEW.mode, NEW.player,"
         "   NEW.seq, NEW.score, NEW.listed_at)"
         " ON CONFLICT (kind, starts, mode, player) DO UPDATE SET"
         "  seq = excluded.seq, score = excluded.score, listed_at = excluded.listed_at"
         "  WHERE excluded.score > bests.score OR (excluded.score = bests.score AND excluded.seq < bests.seq);"
         "END",
         "CREATE TABLE bests (kind INTEGER NOT NULL, starts BIGINT NOT NULL, mode INTEGER NOT NULL, "
         "player TEXT NOT NULL, seq BIGINT NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL, "
         "PRIMARY KEY (kind, starts, mode, player));"
         "INSERT INTO bests SELECT kind, starts, mode, player, seq, score, listed_at FROM ("
         " SELECT kind, starts, mode, player, seq, score, listed_at, ROW_NUMBER() OVER ("
         "  PARTITION BY kind, starts, mode, player ORDER BY score DESC, seq) AS n FROM ("
         "  SELECT p.kind, CASE p.kind WHEN 0 THEN 0 WHEN 1 THEN g.listed_at - g.listed_at % 86400000"
         "   ELSE (g.listed_at / 86400000 - (g.listed_at / 86400000 + 3) % 7) * 86400000 END AS starts,"
         "   g.mode, g.player, g.seq, g.score, g.listed_at"
         "  FROM games g CROSS JOIN (VALUES (0), (1), (2)) AS p (kind)) AS periods) AS ranked WHERE n = 1;"
         "CREATE FUNCTION games_bests() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
         " INSERT INTO bests AS b (kind, starts, mode, player, seq, score, listed_at) VALUES"
         "  (0, 0, NEW.mode, NEW.player, NEW.seq, NEW.score, NEW.listed_at),"
         "  (1, NEW.listed_at - NEW.listed_at % 86400000, NEW.mode, NEW.player, NEW.seq, NEW.score, NEW.listed_at),"
         "  (2, (NEW.listed_at / 86400000 - (NEW.listed_at / 86400000 + 3) % 7) * 86400000, NEW.mode, NEW.player,"
         "   NEW.seq, NEW.score, NEW.listed_at)"
         " ON CONFLICT (kind, starts, mode, player) DO UPDATE SET"
         "  seq = excluded.seq, score = excluded.score, listed_at = excluded.listed_at"
         "  WHERE excluded.score > b.score OR (excluded.score = b.score AND excluded.seq < b.seq);"
         " RETURN NULL; END $$;"
         "CREATE TRIGGER games_bests AFTER INSERT ON games FOR EACH ROW EXECUTE FUNCTION games_bests()"},
        // An operator's removals: a removed game stays in the table (its id
        // is still taken), only no longer listed.
        {3, "ALTER TABLE games ADD COLUMN removed_at BIGINT", "ALTER TABLE games ADD COLUMN removed_at BIGINT"},
        {4, "CREATE TABLE removed_players (player TEXT PRIMARY KEY, removed_at BIGINT NOT NULL)",
         "CREATE TABLE removed_players (player TEXT PRIMARY KEY, removed_at BIGINT NOT NULL)"},
        {5, "CREATE INDEX games_player ON games (player)", "CREATE INDEX games_player ON games (player)"},
        // What listed games' recordings the service keeps, to be watched again.
        {6, "CREATE TABLE kept_records (game TEXT PRIMARY KEY, record TEXT NOT NULL)",
         "CREATE TABLE kept_records (game TEXT PRIMARY KEY, record TEXT NOT NULL)"},
        // Every operator's change, in order: each copy of the service follows it.
        {7,
         "CREATE TABLE changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT NOT NULL, id TEXT NOT NULL, "
         "at BIGINT NOT NULL)",
         "CREATE TABLE changes (seq BIGSERIAL PRIMARY KEY, what TEXT NOT NULL, id TEXT NOT NULL, at BIGINT NOT NULL)"},
        // Removed games and players are on no board: their bests are counted
        // again from the games still listed, by the database, whoever removes.
        {8, removalsSqlite().c_str(), removalsPostgresql().c_str()},
        // The plays listed, by a key of the recorded play: one play is listed
        // once, whoever sends it.
        {9, "CREATE TABLE plays (key TEXT PRIMARY KEY, game TEXT NOT NULL)",
         "CREATE TABLE plays (key TEXT PRIMARY KEY, game TEXT NOT NULL)"},
        // Each player's board name, one player's only: a new player whose
        // generated name is taken is given the next (renamed_players lists
        // those, in order, for the copies to follow). names_filled says the
        // players listed before names were kept have been given theirs.
        {10, "CREATE TABLE player_names (player TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE)",
         "CREATE TABLE player_names (player TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE)"},
        {11,
         "CREATE TABLE renamed_players (seq INTEGER PRIMARY KEY AUTOINCREMENT, player TEXT NOT NULL UNIQUE, "
         "name TEXT NOT NULL)",
         "CREATE TABLE renamed_players (seq BIGSERIAL PRIMARY KEY, player TEXT NOT NULL UNIQUE, name TEXT NOT NULL)"},
        {12, "CREATE TABLE names_filled (done INTEGER NOT NULL)", "CREATE TABLE names_filled (done INTEGER NOT NULL)"},
        // PostgreSQL keeps the bests once a statement, from all the games it
        // listed (an import lists a thousand a statement), not once a game.
        // The best of a statement's games for a player counts, ties to the
        // earlier; nothing else changes. (SQLite has no such trigger.)
        {13, "SELECT 1", listedOnceAStatement().c_str()},
    };
    return list;
}

void Database::prepare() {
    migrate();
    if (namesFilled()) return;
    // Players listed before names were kept, in the order they were first
    // listed: the first to have a name keeps it.
    const auto players = unnamedPlayers();
    for (std::size_t from = 0; from < players.size(); from += 1000)
        name(std::vector<std::string>(players.begin() + static_cast<std::ptrdiff_t>(from),
                                      players.begin() + static_cast<std::ptrdiff_t>(std::min(players.size(), from + 1000))));
    markNamesFilled();
}

void Database::name(const std::vector<std::string>& players) {
    std::vector<std::string> left;
    {
        const auto named = namedAmong(players);
        const std::unordered_set<std::string> have(named.begin(), named.end());
        std::unordered_set<std::string> asked;
        for (const auto& p : players)
            if (!have.count(p) && asked.insert(p).second) left.push_back(p);
    }
    if (left.empty()) return;
    // Most get the name their id makes, all in one statement.
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& p : left) rows.emplace_back(p, PlayerName::of(p));
    const auto claimed = claimNames(rows, false);
    const std::unordered_set<std::string> done(claimed.begin(), claimed.end());
    for (const auto& p : left) {
        // Its name is another player's (or another copy named it just now).
        if (!done.count(p))
            nameOne(
                p, true, [&] { return !namedAmong({p}).empty(); },
                [&](const std::string& name, bool renamed) { return !claimNames({{p, name}}, renamed).empty(); });
    }
}

std::optional<std::string> Database::nameOne(const std::string& player, bool ownTried,
                                             const std::function<bool()>& named,
                                             const std::function<bool(const std::string&, bool)>& claim) {
    // Bounded: wider numbers come every kVariantsATier tries, so this ends
    // long before the last; should it not, the player plays on under the
    // name its id makes, shared, rather than never listed.
    for (int variant = ownTried ? 1 : 0;; ++variant) {
        if (variant > 0 && named()) return std::nullopt;
        const std::string name = PlayerName::of(player, variant);
        if (claim(name, variant > 0)) return variant > 0 ? std::optional<std::string>(name) : std::nullopt;
        if (variant == PlayerName::kMaxVariant) {
            std::fprintf(stderr, "huemunch-scores: no free name for player %s after %d tries; it shows as %s\n",
                         player.c_str(), variant, PlayerName::of(player).c_str());
            return std::nullopt;
        }
    }
}

std::optional<std::string> Database::keptRecording(const std::string& game) {
    const auto kept = keptRecord(game);
    if (!kept) return std::nullopt;
    return KeptRecording::unpack(*kept);
}

bool Database::insert(ListedGame& game) {
    std::vector<Listing> one{{game, std::nullopt, "", false}};
    const bool listed = listAll(one).front().what == ListingOutcome::What::listed;
    game = one.front().game;
    return listed;
}

std::unique_ptr<Database> Database::open(const std::string& url) {
    // Searching backwards from position 0 can match only at the start, so this tests a prefix; 7
    // is its length.
    if (url.rfind("sqlite:", 0) == 0) {
        const std::string file = url.substr(7);
        if (file.empty()) throw std::runtime_error("--db sqlite:FILE names no file");
        return std::make_unique<SqliteDatabase>(file);
    }
    if (url.rfind("postgresql://", 0) == 0 || url.rfind("postgres://", 0) == 0)
        return std::make_unique<PostgresDatabase>(url);
    throw std::runtime_error("--db wants sqlite:FILE or postgresql://..., not " + url.substr(0, 60));
}

}  // namespace scores
