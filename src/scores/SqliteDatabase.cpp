/*
 * Keeps listed games, claimed plays, players' names, bests and the operator's changes in one
 * SQLite file, through a single connection guarded by mutex_. The calls that read or write take
 * the lock, get the handle from connection(), which opens one when there is none, and work through
 * Statement objects that clean up after themselves. When a prepare, step or commit fails, lost()
 * closes the handle and throws DatabaseLost, and the next call starts on a new connection. Writes
 * that belong together run between BEGIN IMMEDIATE and COMMIT, so they land whole or not at all.
 */
#include "scores/SqliteDatabase.h"

#include "scores/KeptRecording.h"
#include "scores/Clock.h"
#include "scores/Json.h"

#include <chrono>
#include <cstdio>

namespace scores {

namespace {
// The order is that of Statement::game(), which reads columns 0 to 5 by position. Queries that
// spell their columns out keep the same order; changing one side alone would put values in the
// wrong fields.
constexpr const char* kColumns = "seq, game, player, mode, score, listed_at";
// A game is listed unless an operator removed it or its player.
constexpr const char* kListed =
    "removed_at IS NULL AND player NOT IN (SELECT player FROM removed_players)";
}

// One prepared statement, finalised when it goes; or, for the statements
// of every listing (`kept`), prepared once a connection and reset when it goes.
class SqliteDatabase::Statement {
public:
    // A failed prepare leaves stmt_ null and throws from here, so the destructor doesn't run and
    // nothing is left to finalise.
    Statement(SqliteDatabase& owner, sqlite3* db, const std::string& sql) : owner_(owner) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) owner_.lost("prepare");
    }
    struct Kept {};
    // A kept statement belongs to prepared_, not to this object: its first use on a connection
    // compiles it and later uses find it there. Two live Statements of the same kept text would
    // share one handle and disturb each other's bindings and position, so one has to go before the
    // next is made.
    Statement(SqliteDatabase& owner, sqlite3* db, const char* sql, Kept) : owner_(owner), kept_(true) {
        sqlite3_stmt*& cached = owner_.prepared_[sql];
        if (!cached && sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &cached, nullptr) != SQLITE_OK)
            owner_.lost("prepare");
        stmt_ = cached;
    }
    ~Statement() {
        // A statement of its own may be finalised after close(), because sqlite3_close_v2 keeps
        // the connection until its last statement is gone. A kept one was finalised by close()
        // itself, which the null db_ shows; resetting it then would touch freed memory.
        if (!kept_) sqlite3_finalize(stmt_);
        else if (owner_.db_) reset();
    }
    Statement& bind(int i, std::string_view text) {
        // SQLITE_TRANSIENT makes SQLite copy the text during the call, so a temporary such as the
        // result of jsonList() can be bound. Placeholders count from 1, while the columns read
        // below count from 0.
        sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& bind(int i, std::int64_t v) {
        sqlite3_bind_int64(stmt_, i, v);
        return *this;
    }
    // True while there is a row.
    bool step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // A broken constraint is about the values, not the connection, so the handle stays open
        // and the caller's transaction has to be rolled back. Other errors, a lock still busy
        // after the wait set in connection() included, go through lost().
        if (rc == SQLITE_CONSTRAINT) throw Constraint();
        owner_.lost("step");
    }
    ListedGame game() const {
        ListedGame g;
        g.seq = sqlite3_column_int64(stmt_, 0);
        g.game = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 1));
        g.player = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 2));
        g.mode = sqlite3_column_int(stmt_, 3);
        g.score = sqlite3_column_int64(stmt_, 4);
        g.at = sqlite3_column_int64(stmt_, 5);
        return g;
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string_view text(int column) const {
        // The view points into SQLite's own memory and holds only until the next step, reset or
        // finalise: copy it before any of these. The text is asked for before its size, since
        // reading it as text may convert the value and change the size.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))) : std::string_view();
    }
    std::optional<std::string> textOrNull(int column) const {
        // Tells NULL from an empty text, which text() returns as the same empty view.
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
        return std::string(text(column));
    }
    void reset() {
        // Reuse needs both: a reset alone keeps the old values bound, and SQLite refuses a bind on
        // a statement that was stepped but not reset.
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    struct Constraint {};

private:
    SqliteDatabase& owner_;
    sqlite3_stmt* stmt_ = nullptr;
    bool kept_ = false;
};

// Opens the file at once, so a path that can't be opened throws here and not at the first query.
// connection() expects mutex_ to be held, hence the lock.
SqliteDatabase::SqliteDatabase(std::string file) : file_(std::move(file)) {
    std::lock_guard lock(mutex_);
    connection();
}

SqliteDatabase::~SqliteDatabase() { close(); }

// The new object has its own handle, lock and kept statements, so a long commit on one doesn't
// hold the other's mutex_.
std::unique_ptr<Database> SqliteDatabase::another() const { return std::make_unique<SqliteDatabase>(file_); }

void SqliteDatabase::close() {
    // Kept statements go first, while their connection is there. Others may still be alive in a
    // caller that an exception is unwinding; sqlite3_close_v2 accepts that, where sqlite3_close
    // would refuse to close.
    for (auto& [sql, stmt] : prepared_) sqlite3_finalize(stmt);
    prepared_.clear();
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteDatabase::lost(const char* what) {
    // The message is built before close(), as sqlite3_errmsg needs the handle. The throw ends the
    // current call only: db_ is null afterwards, so the next connection() opens the file again.
    std::string message = std::string("SQLite ") + what + " failed on " + file_ + ": " +
                          (db_ ? sqlite3_errmsg(db_) : "not open");
    close();
    throw DatabaseLost(message);
}

sqlite3* SqliteDatabase::connection() {
    if (db_) return db_;
    // NOMUTEX leaves out SQLite's own locking of the handle, so mutex_ is what keeps two threads
    // off it. A failed open can still leave a handle behind, which lost() reads the error from and
    // then closes.
    if (sqlite3_open_v2(file_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        lost("open");
    // Another connection's write lock is waited for up to 5000 ms before a statement fails as
    // busy.
    sqlite3_busy_timeout(db_, 5000);
    // A write-ahead log synced at every commit: a 201 survives a power cut.
    for (const char* pragma : {"PRAGMA journal_mode=WAL", "PRAGMA synchronous=FULL", "PRAGMA foreign_keys=ON"}) {
        if (sqlite3_exec(db_, pragma, nullptr, nullptr, nullptr) != SQLITE_OK) lost("set-up");
    }
    return db_;
}

void SqliteDatabase::migrate() {
    std::lock_guard lock(mutex_);
    sqlite3* db = connection();
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) lost("migration");
    };
    // The write lock is taken before the version is read, so of two processes starting together
    // the second waits, then finds the first one's migrations done. All of them share this
    // transaction: if one fails, none is kept.
    exec("BEGIN IMMEDIATE");
    try {
        exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
        std::int64_t have = 0;
        {
            // An empty table counts as version 0. The block ends the statement before the
            // migrations run, since a read still open on the connection can block a change to the
            // schema.
            Statement s(*this, db, "SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
            if (s.step()) have = s.integer(0);
        }
        for (const Migration& m : migrations()) {
            // With 3 as the highest version applied, 4 and 5 run and 1 to 3 are passed over. They
            // run in the order of the list, which isn't sorted here.
            if (m.version <= have) continue;
            exec(m.sqlite);
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count();
            Statement s(*this, db, "INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)");
            s.bind(1, std::int64_t{m.version}).bind(2, static_cast<std::int64_t>(now)).step();
        }
        exec("COMMIT");
    } catch (...) {
        // After lost() the handle is already closed, which drops the open transaction. The
        // ROLLBACK is for exceptions that leave it open, such as Constraint; without it the next
        // BEGIN on this connection would fail. The other transactions below end the same way.
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<ListedGame> SqliteDatabase::find(const std::string& game) {
    std::lock_guard lock(mutex_);
    // Doesn't filter on kListed: a removed game is found too, so its id still counts as taken.
    Statement s(*this, connection(), std::string("SELECT ") + kColumns + " FROM games WHERE game = ?");
    s.bind(1, game);
    if (!s.step()) return std::nullopt;
    return s.game();
}

// Lists a batch in one transaction, so many games share one synced commit. Outcome i belongs to
// listing i, and a new game's seq is written back into its listing. Later entries see what earlier
// ones wrote: when two in a batch have the same play, the first is listed and the second becomes
// its copy. An exception rolls back the whole batch.
std::vector<ListingOutcome> SqliteDatabase::listAll(std::vector<Listing>& listings) {
    static constexpr const char* kClaim = "INSERT INTO plays (key, game) VALUES (?, ?) ON CONFLICT (key) DO NOTHING";
    static constexpr const char* kHolder = "SELECT game FROM plays WHERE key = ?";
    static constexpr const char* kOriginal =
        "SELECT seq, game, player, mode, score, listed_at FROM games WHERE game = ?";
    static constexpr const char* kGiveTo = "UPDATE plays SET game = ? WHERE key = ?";
    static constexpr const char* kUnclaim = "DELETE FROM plays WHERE key = ?";
    static constexpr const char* kInsert =
        "INSERT INTO games (game, player, mode, score, listed_at) VALUES (?, ?, ?, ?, ?) "
        "ON CONFLICT (game) DO NOTHING RETURNING seq";
    static constexpr const char* kKeep =
        "INSERT INTO kept_records (game, record) VALUES (?, ?) ON CONFLICT (game) DO NOTHING";
    static constexpr const char* kNamed = "SELECT 1 FROM player_names WHERE player = ?";
    static constexpr const char* kName =
        "INSERT INTO player_names (player, name) VALUES (?, ?) ON CONFLICT DO NOTHING";
    static constexpr const char* kRenamed =
        "INSERT INTO renamed_players (player, name) VALUES (?, ?) ON CONFLICT DO NOTHING";
    std::lock_guard lock(mutex_);
    sqlite3* db = connection();
    auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) lost("insert");
    };
    // Runs a kept statement with these values to its end; true when it changed a row.
    auto run = [&](const char* sql, std::initializer_list<std::string_view> values) {
        Statement st(*this, db, sql, Statement::Kept{});
        int i = 0;
        for (const auto v : values) st.bind(++i, v);
        while (st.step()) {}
        // sqlite3_changes speaks of the last finished INSERT, UPDATE or DELETE, so the statement
        // is stepped to its end first. An insert that DO NOTHING skipped counts 0.
        return sqlite3_changes(db) > 0;
    };
    std::vector<ListingOutcome> outcomes;
    outcomes.reserve(listings.size());
    exec("BEGIN IMMEDIATE");
    try {
        for (Listing& l : listings) {
            ListedGame& game = l.game;
            ListingOutcome& out = outcomes.emplace_back();
            // The play first: a copy is not listed. The holder it gives way
            // to, if any, has its claim back should this game not be listed.
            bool claimed = false;
            std::optional<std::string> gaveWay;
            // A listing with an empty play claims nothing and goes straight to the insert.
            // Otherwise the claim succeeds only when no game holds the play yet.
            if (!l.play.empty() && !(claimed = run(kClaim, {l.play, game.game}))) {
                std::string held = game.game;
                {
                    Statement holder(*this, db, kHolder, Statement::Kept{});
                    if (holder.bind(1, l.play).step()) held = holder.text(0);
                }
                // When the holder is this very game, as for a resend, nothing is taken or given
                // up: claimed stays false and the insert below finds out whether the game is
                // listed.
                if (held != game.game) {
                    {
                        Statement original(*this, db, kOriginal, Statement::Kept{});
                        // A holder with a row in games makes this one a copy, whatever takeOver
                        // says; that row is looked up without regard to removal.
                        if (original.bind(1, held).step()) {
                            out.what = ListingOutcome::What::copy;
                            out.original = original.game();
                            continue;
                        }
                    }
                    // The holder has claimed the play but isn't listed. Without takeOver the
                    // caller gets its id to wait for; with it, the claim moves here and gaveWay
                    // remembers whose it was.
                    if (!l.takeOver) {
                        out.what = ListingOutcome::What::held;
                        out.holder = held;
                        continue;
                    }
                    run(kGiveTo, {game.game, l.play});
                    claimed = true;
                    gaveWay = held;
                }
            }
            Statement insert(*this, db, kInsert, Statement::Kept{});
            insert.bind(1, game.game).bind(2, game.player).bind(3, std::int64_t{game.mode}).bind(4, game.score)
                .bind(5, game.at);
            // RETURNING gives a row only for a game that was inserted, so no row means that the id
            // is listed already.
            const bool row = insert.step();
            if (row) game.seq = insert.integer(0);
            while (insert.step()) {}
            if (!row) {
                out.what = ListingOutcome::What::known;
                // Undoes only a claim made in this round. Say game B took play P from A but B's id
                // was known: P goes back to A. Had P been free, its row is deleted, so that a
                // later game can claim it.
                if (claimed) gaveWay ? run(kGiveTo, {*gaveWay, l.play}) : run(kUnclaim, {l.play});
                continue;
            }
            if (l.keep) run(kKeep, {game.game, *l.keep});
            // Named in the listing's own commit: a name another player has
            // is never on a board twice.
            auto named = [&] {
                Statement st(*this, db, kNamed, Statement::Kept{});
                return st.bind(1, game.player).step();
            };
            if (!named()) {
                out.renamed = nameOne(
                    game.player, false, named,
                    [&](const std::string& name, bool renamed) {
                        // False tells nameOne that the row wasn't taken, and nothing more is
                        // written. A rename is noted after the name is won and in the same
                        // transaction, so renamedAfter doesn't show a name that was rolled back.
                        if (!run(kName, {game.player, name})) return false;
                        if (renamed) run(kRenamed, {game.player, name});
                        return true;
                    });
            }
        }
        exec("COMMIT");
    } catch (...) {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return outcomes;
}

// Streams the bests of all time, of one day and of one week to `each`, then returns the highest
// seq in games, removed ones included, or 0 for an empty table. The callback runs with mutex_
// held, so a slow one holds up every other call on this object.
std::int64_t SqliteDatabase::bests(std::int64_t dayStart, std::int64_t weekStart,
                                   const std::function<void(const BestGame&)>& each) {
    std::lock_guard lock(mutex_);
    sqlite3* db = connection();
    for (const auto& [period, starts] : {std::pair{Period::all, std::int64_t{0}}, std::pair{Period::day, dayStart},
                                         std::pair{Period::week, weekStart}}) {
        Statement s(*this, db,
                    "SELECT mode, player, score, seq, listed_at FROM bests WHERE kind = ? AND starts = ?");
        // The Period's number is stored as kind, and all-time rows have starts 0. bestsOf spells
        // the same numbers out as 0, 1 and 2, so the enum can't be renumbered alone.
        s.bind(1, std::int64_t{static_cast<int>(period)}).bind(2, starts);
        BestGame best;
        best.period = period;
        best.starts = starts;
        // One BestGame is filled again for each row: a callback that keeps it needs a copy.
        while (s.step()) {
            best.mode = static_cast<int>(s.integer(0));
            best.player = s.text(1);
            best.score = s.integer(2);
            best.seq = s.integer(3);
            best.at = s.integer(4);
            each(best);
        }
    }
    Statement last(*this, db, "SELECT COALESCE(MAX(seq), 0) FROM games");
    return last.step() ? last.integer(0) : 0;
}

void SqliteDatabase::bestsOf(const std::string& player, std::int64_t dayStart, std::int64_t weekStart,
                             const std::function<void(const BestGame&)>& each) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                "SELECT kind, mode, score, seq, listed_at FROM bests WHERE player = ? AND "
                "(kind = 0 OR (kind = 1 AND starts = ?) OR (kind = 2 AND starts = ?))");
    s.bind(1, player).bind(2, dayStart).bind(3, weekStart);
    while (s.step()) {
        BestGame best;
        const auto kind = s.integer(0);
        // The query lets through only kinds 0, 1 and 2, so what is neither day nor week is all
        // time. The starts needn't be read back, as they equal the values bound above.
        best.period = kind == 1 ? Period::day : kind == 2 ? Period::week : Period::all;
        best.starts = kind == 1 ? dayStart : kind == 2 ? weekStart : 0;
        best.mode = static_cast<int>(s.integer(1));
        best.player = player;
        best.score = s.integer(2);
        best.seq = s.integer(3);
        best.at = s.integer(4);
        each(best);
    }
}

// Deletes at most 5000 rows a call, which keeps the write lock short; a result of 5000 means that
// more may be left. All-time rows (kind 0) don't match, and a period starting exactly at the given
// time stays.
std::int64_t SqliteDatabase::forgetBests(std::int64_t dayBefore, std::int64_t weekBefore) {
    std::lock_guard lock(mutex_);
    sqlite3* db = connection();
    Statement s(*this, db,
                "DELETE FROM bests WHERE (kind, starts, mode, player) IN (SELECT kind, starts, mode, player FROM bests "
                "WHERE (kind = 1 AND starts < ?) OR (kind = 2 AND starts < ?) LIMIT 5000)");
    s.bind(1, dayBefore).bind(2, weekBefore);
    while (s.step()) {}
    return sqlite3_changes(db);
}

// Pages through the listed games: the last seq returned is the `seq` of the next call. Removed
// games are skipped, so seqs can have gaps, and SQLite takes a negative limit as none.
std::vector<ListedGame> SqliteDatabase::after(std::int64_t seq, int limit) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                std::string("SELECT ") + kColumns + " FROM games WHERE seq > ? AND " + kListed + " ORDER BY seq LIMIT ?");
    s.bind(1, seq).bind(2, std::int64_t{limit});
    std::vector<ListedGame> out;
    while (s.step()) out.push_back(s.game());
    return out;
}

// Pages like after(), with each game's recording. The LEFT JOIN keeps games that have none, whose
// record then comes out as nullopt rather than an empty text.
std::vector<KeptGame> SqliteDatabase::exportAfter(std::int64_t seq, int limit) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                std::string("SELECT g.seq, g.game, g.player, g.mode, g.score, g.listed_at, r.record FROM games g "
                "LEFT JOIN kept_records r ON r.game = g.game WHERE g.seq > ? AND " +
                    std::string(kListed) + " ORDER BY g.seq LIMIT ?"));
    s.bind(1, seq).bind(2, std::int64_t{limit});
    std::vector<KeptGame> out;
    while (s.step()) {
        auto record = s.textOrNull(6);
        // Recordings are stored packed; importGames packs them again, so the caller deals in
        // unpacked ones.
        if (record) record = KeptRecording::unpack(*record);
        out.push_back({s.game(), std::move(record)});
    }
    return out;
}

// Adds the games that aren't there yet and returns how many. The database gives new seqs in the
// order of `games`, and those in the listings are ignored. Unlike listAll, it claims no plays and
// gives no names.
std::size_t SqliteDatabase::importGames(const std::vector<KeptGame>& games) {
    std::lock_guard lock(mutex_);
    sqlite3* db = connection();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) lost("import");
    std::size_t added = 0;
    try {
        Statement insert(*this, db,
                         "INSERT INTO games (game, player, mode, score, listed_at) VALUES (?, ?, ?, ?, ?) "
                         "ON CONFLICT (game) DO NOTHING RETURNING seq");
        Statement keep(*this, db, "INSERT INTO kept_records (game, record) VALUES (?, ?) ON CONFLICT (game) DO NOTHING");
        for (const KeptGame& k : games) {
            const ListedGame& g = k.listing;
            insert.bind(1, g.game).bind(2, g.player).bind(3, std::int64_t{g.mode}).bind(4, g.score).bind(5, g.at);
            const bool isNew = insert.step();
            // Steps on only after a row: stepping a statement that is done would start it over and
            // insert again.
            while (isNew && insert.step()) {}
            insert.reset();
            // A game known before keeps its own recording, or its lack of one, even when the
            // import brings one.
            if (!isNew) continue;
            ++added;
            if (k.record) {
                keep.bind(1, g.game).bind(2, KeptRecording::pack(*k.record));
                while (keep.step()) {}
                keep.reset();
            }
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) lost("import's commit");
    } catch (...) {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return added;
}

namespace {
std::string jsonList(const std::vector<std::int64_t>& seqs) { return Database::seqList(seqs, '[', ']'); }
}  // namespace

std::vector<ListedGame> SqliteDatabase::gamesIn(const std::vector<std::int64_t>& seqs) {
    // Nothing asked for needs neither the lock nor a query.
    if (seqs.empty()) return {};
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                std::string("SELECT ") + kColumns + " FROM games WHERE seq IN (SELECT value FROM json_each(?)) AND " +
                    kListed + " ORDER BY seq");
    // The whole list is one bound text that json_each takes apart, so its length isn't held to
    // SQLite's limit on placeholders.
    s.bind(1, jsonList(seqs));
    std::vector<ListedGame> out;
    while (s.step()) out.push_back(s.game());
    return out;
}

// Reads what is new and the numbers still awaited in one go. UNION drops duplicates, so a change
// that both searches find comes once: after 10 with 9 and 12 also asked for, 12 isn't doubled.
std::vector<Change> SqliteDatabase::changesAfter(std::int64_t seq, const std::vector<std::int64_t>& alsoSeqs) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                // Two searches by seq: written with OR, SQLite reads the whole table.
                "SELECT seq, what, id, at FROM changes WHERE seq > ? UNION "
                "SELECT seq, what, id, at FROM changes WHERE seq IN (SELECT value FROM json_each(?)) ORDER BY seq");
    s.bind(1, seq).bind(2, jsonList(alsoSeqs));
    std::vector<Change> out;
    while (s.step()) out.push_back({s.integer(0), std::string(s.text(1)), std::string(s.text(2)), s.integer(3)});
    return out;
}

// Makes an operator's change and returns whether it made a difference. The state and its row in
// changes commit together, so whoever reads the row can read its effect too.
bool SqliteDatabase::change(const std::string& what, const std::string& id) {
    std::lock_guard lock(mutex_);
    sqlite3* db = connection();
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) lost("change");
    try {
        const std::int64_t now = Clock::nowMillis();
        bool changed = false;
        if (what == "remove-game") {
            // A game already removed, or one of a removed player, isn't found: its first
            // removed_at stays and the answer is false.
            Statement find(*this, db, std::string("SELECT 1 FROM games WHERE game = ? AND ") + kListed);
            find.bind(1, id);
            if (find.step()) {
                Statement s(*this, db, "UPDATE games SET removed_at = ? WHERE game = ?");
                s.bind(1, now).bind(2, id).step();
                changed = true;
            }
        } else if (what == "remove-player") {
            Statement s(*this, db,
                        "INSERT INTO removed_players (player, removed_at) VALUES (?, ?) ON CONFLICT DO NOTHING");
            s.bind(1, id).bind(2, now).step();
            // Read straight after the step, before another write replaces the count. A player
            // removed already gives 0, as does restoring one who wasn't removed.
            changed = sqlite3_changes(db) > 0;
        } else if (what == "restore-player") {
            Statement s(*this, db, "DELETE FROM removed_players WHERE player = ?");
            s.bind(1, id).step();
            changed = sqlite3_changes(db) > 0;
        }
        // A call without effect, or with a `what` other than the three above, leaves no row for
        // other copies to act on.
        if (changed) {
            Statement s(*this, db, "INSERT INTO changes (what, id, at) VALUES (?, ?, ?)");
            s.bind(1, what).bind(2, id).bind(3, now).step();
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) lost("change's commit");
        return changed;
    } catch (...) {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::vector<std::string> SqliteDatabase::removedPlayers() {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(), "SELECT player FROM removed_players");
    std::vector<std::string> out;
    while (s.step()) out.emplace_back(s.text(0));
    return out;
}

// Takes the all-time bests, so games needs no sorting. Equal scores go by the lower seq: 500 at
// seq 7 stands above 500 at seq 9.
std::vector<ListedGame> SqliteDatabase::top(int mode, int n) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                "SELECT g.seq, g.game, g.player, g.mode, g.score, g.listed_at FROM bests b JOIN games g ON g.seq = b.seq "
                "WHERE b.kind = 0 AND b.mode = ? ORDER BY b.score DESC, b.seq LIMIT ?");
    s.bind(1, std::int64_t{mode}).bind(2, std::int64_t{n});
    std::vector<ListedGame> out;
    while (s.step()) out.push_back(s.game());
    return out;
}

// Returns the text as stored, without the unpacking that exportAfter does.
std::optional<std::string> SqliteDatabase::keptRecord(const std::string& game) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(), "SELECT record FROM kept_records WHERE game = ?");
    s.bind(1, game);
    if (!s.step()) return std::nullopt;
    return s.textOrNull(0);
}

namespace {
// Names given in bulk (to the players listed before names were kept, or to
// an import's) need no sync each: the next synced commit syncs the log past
// them.
// (`connection` is the owner's handle: closed on a failure, it is null, and a
// connection opened anew syncs in full from its start.)
class Unsynced {
public:
    explicit Unsynced(sqlite3*& connection) : db_(connection) {
        // In WAL mode NORMAL leaves out the sync at each commit. A power cut can then lose the
        // latest names but doesn't damage the file.
        sqlite3_exec(db_, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    }
    ~Unsynced() {
        if (db_) sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    }
    Unsynced(const Unsynced&) = delete;
    Unsynced& operator=(const Unsynced&) = delete;

private:
    sqlite3*& db_;
};
}  // namespace

namespace {
std::string jsonTexts(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (const auto& t : texts) {
        // A size above 1 means that something follows the opening bracket, so a comma is due. No
        // texts give [], which matches no player.
        if (out.size() > 1) out += ',';
        out += Json::quote(t);
    }
    return out + "]";
}
}  // namespace

// Lets each copy of the service learn names given by the others, with the same cursor scheme as
// changesAfter.
std::vector<Database::Renamed> SqliteDatabase::renamedAfter(std::int64_t seq,
                                                            const std::vector<std::int64_t>& alsoSeqs) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                // Four times a second: two searches by seq, not the whole table an OR reads.
                "SELECT seq, player, name FROM renamed_players WHERE seq > ? UNION "
                "SELECT seq, player, name FROM renamed_players WHERE seq IN (SELECT value FROM json_each(?)) ORDER BY seq");
    s.bind(1, seq).bind(2, jsonList(alsoSeqs));
    std::vector<Renamed> out;
    while (s.step()) out.push_back({s.integer(0), std::string(s.text(1)), std::string(s.text(2))});
    return out;
}

std::vector<std::string> SqliteDatabase::namedAmong(const std::vector<std::string>& players) {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(), "SELECT player FROM player_names WHERE player IN (SELECT value FROM json_each(?))");
    s.bind(1, jsonTexts(players));
    std::vector<std::string> out;
    while (s.step()) out.emplace_back(s.text(0));
    return out;
}

// Tries each (player, name) pair and returns the players who got theirs. A missing player was
// either named before or asked for a taken name; namedAmong tells which, and the latter can try
// another.
std::vector<std::string> SqliteDatabase::claimNames(const std::vector<std::pair<std::string, std::string>>& rows,
                                                    bool renamed) {
    std::lock_guard lock(mutex_);
    sqlite3* db = connection();
    // Has to stand outside the transaction, as SQLite refuses to change synchronous within one.
    // Declared before the try, it is undone after the COMMIT or the ROLLBACK.
    const Unsynced unsynced(db_);
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) lost("naming");
    std::vector<std::string> named;
    try {
        // The conflict clause names no column, so a clash on either the player or the name skips
        // the pair without an error.
        Statement claim(*this, db,
                        "INSERT INTO player_names (player, name) VALUES (?, ?) ON CONFLICT DO NOTHING RETURNING player");
        Statement note(*this, db, "INSERT INTO renamed_players (player, name) VALUES (?, ?) ON CONFLICT DO NOTHING");
        for (const auto& [player, name] : rows) {
            claim.bind(1, player).bind(2, name);
            const bool got = claim.step();
            while (got && claim.step()) {}
            // Ends the insert before the next pair is bound and before COMMIT, which fails while a
            // write is still in progress.
            claim.reset();
            if (!got) continue;
            named.push_back(player);
            if (renamed) {
                note.bind(1, player).bind(2, name);
                while (note.step()) {}
                note.reset();
            }
        }
        if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) lost("naming's commit");
    } catch (...) {
        if (db_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    return named;
}

bool SqliteDatabase::namesFilled() {
    std::lock_guard lock(mutex_);
    // Any row at all is the mark; its value isn't read.
    Statement s(*this, connection(), "SELECT 1 FROM names_filled");
    return s.step();
}

void SqliteDatabase::markNamesFilled() {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(), "INSERT INTO names_filled (done) VALUES (1)");
    s.step();
}

// Ordered by each player's first game, so when names are claimed in this order, the player listed
// earliest gets a contested one. Players whose games were removed are included.
std::vector<std::string> SqliteDatabase::unnamedPlayers() {
    std::lock_guard lock(mutex_);
    Statement s(*this, connection(),
                "SELECT player FROM games WHERE player NOT IN (SELECT player FROM player_names) "
                "GROUP BY player ORDER BY MIN(seq)");
    std::vector<std::string> out;
    while (s.step()) out.emplace_back(s.text(0));
    return out;
}

}  // namespace scores
