/*
 * Keeps the games, bests, names and operators' changes in PostgreSQL through libpq. A Hold takes
 * the mutex over the one shared connection and sets a deadline; query() then opens the connection
 * if need be, sends one statement and waits in await() until that deadline at the latest. A
 * failure closes the connection and is thrown as DatabaseLost, so a later call starts on a new
 * one. Work of several statements runs between BEGIN and COMMIT, with a ROLLBACK where the
 * connection survived the error. Only the reading of the bests in bulk opens further connections,
 * which share one snapshot with the main one.
 */
#include "scores/PostgresDatabase.h"

#include "scores/KeptRecording.h"
#include "scores/Clock.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace scores {

namespace {
// Result::game() reads these by position, so a change of order here must be made there too, and in
// exportAfter() and top(), which spell the same six columns out with a table prefix.
constexpr const char* kColumns = "seq, game, player, mode, score, listed_at";
// A game is listed unless an operator removed it or its player.
constexpr const char* kListed =
    "removed_at IS NULL AND player NOT IN (SELECT player FROM removed_players)";

// A connection error's message on one line.
std::string oneLine(const char* text) {
    // A null text gives an empty one. libpq ends its messages with a line break, which is cut off,
    // while those inside become spaces: "a\nb\n" gives "a b".
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}
}  // namespace

// Owns one PGresult and frees it once. It can be moved but not copied, since declaring the move
// constructor removes the copying one. The values are text, because query() asks for the text
// format.
class PostgresDatabase::Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    // The source is left null, and PQclear accepts null, so its destructor does nothing.
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    ~Result() { PQclear(r_); }
    int rows() const { return PQntuples(r_); }
    // A copy that outlives the result. An SQL NULL reads as empty text here, so isNull() is needed
    // to tell the two apart.
    std::string text(int row, int column) const {
        return std::string(PQgetvalue(r_, row, column), static_cast<std::size_t>(PQgetlength(r_, row, column)));
    }
    bool isNull(int row, int column) const { return PQgetisnull(r_, row, column); }
    // std::stoll throws on empty text, so a column read this way must not be NULL. That is why the
    // queries for a maximum wrap it in COALESCE(..., 0).
    std::int64_t integer(int row, int column) const { return std::stoll(PQgetvalue(r_, row, column)); }
    ListedGame game(int row) const {
        ListedGame g;
        g.seq = integer(row, 0);
        g.game = text(row, 1);
        g.player = text(row, 2);
        g.mode = static_cast<int>(integer(row, 3));
        g.score = integer(row, 4);
        g.at = integer(row, 5);
        return g;
    }

private:
    // Null only after a move.
    PGresult* r_;
};

// The connection for one call, within its time.
class PostgresDatabase::Hold {
public:
    // Waiting for the mutex and the work after it share one deadline: with 10 s, a call that waits
    // 4 s for its turn has 6 s left for the server. When the wait runs out the constructor throws,
    // so the destructor doesn't run and the mutex stays with the call that has it.
    Hold(PostgresDatabase& db, std::chrono::seconds time) : db_(db) {
        const auto deadline = std::chrono::steady_clock::now() + time;
        if (!db_.mutex_.try_lock_until(deadline))
            throw DatabaseLost("PostgreSQL: no answer within " + std::to_string(time.count()) +
                               " s (the connection is still busy with an earlier call)");
        // Set only once the mutex is held; before that it would move the deadline of the call
        // still running.
        db_.deadline_ = deadline;
    }
    // The connection stays open for the next call; only the turn ends.
    ~Hold() { db_.mutex_.unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    PostgresDatabase& db_;
};

// Connects at once, so a wrong URL or an absent server shows as DatabaseLost here and not at the
// first call.
PostgresDatabase::PostgresDatabase(std::string url) : url_(std::move(url)) {
    const Hold hold(*this, kAnswerTime);
    connection();
}

// A second object with a connection, mutex and deadline of its own, so neither waits for the
// other's calls. It connects while being made and can throw as the constructor does.
std::unique_ptr<Database> PostgresDatabase::another() const { return std::make_unique<PostgresDatabase>(url_); }

// Takes no lock, so no call may still be running on this object.
PostgresDatabase::~PostgresDatabase() {
    if (conn_) PQfinish(conn_);
}

// Never returns: closes the connection and throws. That holds for a refused statement on a working
// connection too, which ends its transaction on the server and leaves conn_ null for the callers'
// catch blocks to see.
void PostgresDatabase::lost(const std::string& what) {
    // The URL may hold a password: it is never part of a message.
    std::string message = "PostgreSQL " + what + ": " + oneLine(conn_ ? PQerrorMessage(conn_) : "not connected");
    // The message must be copied by now: PQerrorMessage's text belongs to the connection and is
    // freed with it.
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseLost(message);
}

// Returns once the socket is ready, for reading or, with `write`, for writing too. Otherwise it
// closes the connection and throws, so code after a call of it can count on conn_ being there.
void PostgresDatabase::await(bool write) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now());
    pollfd fd{PQsocket(conn_), static_cast<short>(POLLIN | (write ? POLLOUT : 0)), 0};
    int ready = 0;
    // poll() takes a negative time as "wait for ever", so a deadline already past must not reach
    // it. Less than a millisecond left rounds down to 0 and counts as past.
    if (fd.fd >= 0 && left.count() > 0) {
        do {
            // A signal interrupts poll() with EINTR, which says nothing about the server, so the
            // wait goes on.
            ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        } while (ready < 0 && errno == EINTR);
    }
    // An error or hang-up on the socket makes poll() return above 0 as well; the libpq call that
    // follows then meets the failure and reports it.
    if (ready > 0) return;
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    // Whatever was sent and not committed, the server rolls back when it
    // sees the connection gone.
    throw DatabaseLost("PostgreSQL: no answer in time (a call may take " + std::to_string(kAnswerTime.count()) + " s)");
}

// Gives the open connection or makes a new one. The SETs at its end go through query(), which
// calls this again; that ends there because conn_ is already CONNECTION_OK.
PGconn* PostgresDatabase::connection() {
    // PQstatus tells what libpq last knew and asks the server nothing, so a connection cut while
    // idle still passes here and fails at the next statement.
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return conn_;
    if (conn_) PQfinish(conn_);
    // Connected step by step, so that a server that doesn't answer costs the
    // call's time and no more.
    const char* keywords[] = {"dbname", nullptr};
    const char* values[] = {url_.c_str(), nullptr};
    // The last argument, 1, lets "dbname" hold a whole connection URL and not just a database's
    // name.
    conn_ = PQconnectStartParams(keywords, values, 1);
    if (!conn_ || PQstatus(conn_) == CONNECTION_BAD) lost("connection failed");
    // libpq wants the first wait to be for writing, before PQconnectPoll has been called at all.
    for (PostgresPollingStatusType state = PGRES_POLLING_WRITING; state != PGRES_POLLING_OK;) {
        if (state == PGRES_POLLING_FAILED) lost("connection failed");
        // await() asks for the socket anew each time, which matters because libpq may change it
        // between two polls, for instance when it tries another address.
        await(state == PGRES_POLLING_WRITING);
        state = PQconnectPoll(conn_);
    }
    // Without this, sending a large statement could block inside libpq, where the deadline isn't
    // looked at.
    if (PQsetnonblocking(conn_, 1) != 0) lost("set-up failed");
    // A 201 is a commit on disk, whatever the server's default; a
    // transaction left open by a call that gave up doesn't hold its locks.
    query("SET synchronous_commit = on", {});
    query("SET client_min_messages = warning", {});
    query("SET idle_in_transaction_session_timeout = '30s'", {});
    return conn_;
}

PostgresDatabase::Result PostgresDatabase::query(const char* sql, std::initializer_list<std::string> params) {
    return query(sql, std::vector<std::string>(params));
}

// Sends one statement and returns its result, or throws DatabaseLost. Parameters go as text ending
// at a zero byte, with their types left to the server, and there is no way to pass an SQL NULL.
// Outside BEGIN and COMMIT the statement is a transaction of its own.
PostgresDatabase::Result PostgresDatabase::query(const char* sql, const std::vector<std::string>& params) {
    std::vector<const char*> values;
    // These point into `params`, which must stay unchanged until the statement is handed to libpq
    // below.
    for (const auto& p : params) values.push_back(p.c_str());
    PGconn* conn = connection();
    if (!PQsendQueryParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        lost("query failed");
    // PQflush gives 0 when everything is sent, 1 when some is left and -1 on failure.
    for (int left; (left = PQflush(conn_)) != 0;) {
        if (left < 0) lost("query failed");
        await(true);
    }
    // One statement, one result (an error's, if any), then none.
    PGresult* r = nullptr;
    // Read until PQgetResult gives null: libpq takes no new statement before the last one's
    // results are used up.
    for (;;) {
        // While PQisBusy is true PQgetResult would block without a limit, so the waiting is done
        // in await() instead.
        while (PQisBusy(conn_)) {
            await(false);
            if (!PQconsumeInput(conn_)) {
                PQclear(r);
                lost("query failed");
            }
        }
        PGresult* next = PQgetResult(conn_);
        if (!next) break;
        // An error already held is kept and what follows it dropped; otherwise the later result
        // replaces the earlier.
        if (r && PQresultStatus(r) == PGRES_FATAL_ERROR) PQclear(next);
        else {
            PQclear(r);
            r = next;
        }
    }
    // For a null result PQresultStatus gives PGRES_FATAL_ERROR, so having no result at all ends as
    // a failure too.
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Result(r);
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    // Copied before PQclear frees the result it points into. A duplicate key, for example, adds "
    // (23505)" to the message.
    const std::string code = state ? state : "";
    PQclear(r);
    lost(std::string("query failed") + (code.empty() ? "" : " (" + code + ")"));
}

// PQexec, unlike PQsendQueryParams, takes several statements in one text, which a migration may
// hold.
void PostgresDatabase::script(const char* sql) {
    PGresult* r = PQexec(connection(), sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!ok) lost("migration failed");
}

// Runs the migrations newer than the database's version in one transaction, so either all of them
// are applied or none. A migration must therefore not hold a statement that PostgreSQL refuses
// inside a transaction, such as CREATE INDEX CONCURRENTLY.
void PostgresDatabase::migrate() {
    const Hold hold(*this, kBulkTime);
    query("BEGIN", {});
    try {
        // Two copies of the service starting at once migrate one after the other.
        query("SELECT pg_advisory_xact_lock(7242001)", {});
        query("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)",
              {});
        // Read after the lock is held, so that a copy which had to wait sees the versions the
        // other has just committed. An empty table counts as version 0.
        const std::int64_t have = query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}).integer(0, 0);
        for (const Migration& m : migrations()) {
            // With version 3 in the database, migrations 1 to 3 are passed over and 4 and 5 are
            // run.
            if (m.version <= have) continue;
            script(m.postgresql);
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count();
            query("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                  {std::to_string(m.version), std::to_string(now)});
        }
        query("COMMIT", {});
    } catch (...) {
        // conn_ is null when lost() or await() closed it, and the server then rolls back by
        // itself. After another exception, such as a failed number conversion, the connection is
        // still open, and without this the next call would run inside the old transaction.
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

// Doesn't ask whether the game is listed: one an operator removed is found as well.
std::optional<ListedGame> PostgresDatabase::find(const std::string& game) {
    const Hold hold(*this, kAnswerTime);
    const Result r = query((std::string("SELECT ") + kColumns + " FROM games WHERE game = $1").c_str(), {game});
    if (r.rows() == 0) return std::nullopt;
    return r.game(0);
}

// Lists the batch in one transaction and returns one outcome for each listing, in the same order.
// A failure undoes the whole batch and throws. The seq written into each new listing's game counts
// only once this returns, since it is set before the commit.
std::vector<ListingOutcome> PostgresDatabase::listAll(std::vector<Listing>& listings) {
    const Hold hold(*this, kAnswerTime);
    std::vector<ListingOutcome> outcomes;
    outcomes.reserve(listings.size());
    try {
        query("BEGIN", {});
    } catch (const DatabaseLost&) {
        // The commits' connection may sit idle through a server's restart
        // and learn of it only now; nothing was sent yet, and a new
        // connection is tried once (within the call's time).
        query("BEGIN", {});
    }
    try {
        for (Listing& l : listings) {
            ListedGame& game = l.game;
            ListingOutcome& out = outcomes.emplace_back();
            // The play first: a copy is not listed. (A claim another copy of
            // the service has in a commit not yet done waits here for it.)
            // The holder it gives way to, if any, has its claim back should
            // this game not be listed.
            bool claimed = false;
            std::optional<std::string> gaveWay;
            // An empty `play` makes no claim. DO NOTHING with RETURNING gives a row only when the
            // key was free. Say game B comes with a key that game A holds: if A is in games, B is
            // a copy of A; if not, B is held, or with takeOver gets the key.
            if (!l.play.empty() &&
                !(claimed = query("INSERT INTO plays (key, game) VALUES ($1, $2) ON CONFLICT (key) DO NOTHING "
                                  "RETURNING game",
                                  {l.play, game.game}).rows() > 0)) {
                const Result holder = query("SELECT game FROM plays WHERE key = $1", {l.play});
                // If the holder's row is gone by now, the game counts as its own holder and goes
                // on to be listed without a claim.
                const std::string held = holder.rows() > 0 ? holder.text(0, 0) : game.game;
                // The same game holding the key means it was sent before; the insert below then
                // tells whether it was listed.
                if (held != game.game) {
                    const Result original =
                        query((std::string("SELECT ") + kColumns + " FROM games WHERE game = $1").c_str(), {held});
                    // The original counts even when an operator has removed it, so a copy can't
                    // take a removed game's place.
                    if (original.rows() > 0) {
                        out.what = ListingOutcome::What::copy;
                        out.original = original.game(0);
                        continue;
                    }
                    if (!l.takeOver) {
                        out.what = ListingOutcome::What::held;
                        out.holder = held;
                        continue;
                    }
                    // The holder has a claim but no listed game. Both variables are set so that
                    // the claim can be undone if this game proves to be known already.
                    query("UPDATE plays SET game = $1 WHERE key = $2", {game.game, l.play});
                    claimed = true;
                    gaveWay = held;
                }
            }
            // The game, its kept recording, and whether its player has a
            // name, in one round trip.
            std::vector<std::string> values = {game.game, game.player, std::to_string(game.mode),
                                               std::to_string(game.score), std::to_string(game.at)};
            // Added only when the statement has a $6: PostgreSQL refuses a count of parameters
            // that differs from the statement's.
            if (l.keep) values.push_back(*l.keep);
            // Everything hangs on g, which has a row only if the game was new: the record is
            // inserted from g, and the last SELECT reads from g. For a known game nothing is
            // stored and no row comes back.
            const Result r = query(
                l.keep ? "WITH g AS (INSERT INTO games (game, player, mode, score, listed_at) "
                         "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (game) DO NOTHING RETURNING seq, game), "
                         "k AS (INSERT INTO kept_records (game, record) SELECT game, $6 FROM g "
                         "ON CONFLICT (game) DO NOTHING) "
                         "SELECT seq, EXISTS (SELECT 1 FROM player_names WHERE player = $2) FROM g"
                       : "WITH g AS (INSERT INTO games (game, player, mode, score, listed_at) "
                         "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (game) DO NOTHING RETURNING seq) "
                         "SELECT seq, EXISTS (SELECT 1 FROM player_names WHERE player = $2) FROM g",
                values);
            if (r.rows() == 0) {
                out.what = ListingOutcome::What::known;
                if (claimed) {
                    // The key goes back to the holder it was taken from, or is free again if
                    // nobody had it. Without this, the key would stay with a claim made for
                    // nothing.
                    if (gaveWay) query("UPDATE plays SET game = $1 WHERE key = $2", {*gaveWay, l.play});
                    else query("DELETE FROM plays WHERE key = $1", {l.play});
                }
                continue;
            }
            game.seq = r.integer(0, 0);
            // Named in the listing's own commit: a name another player has
            // is never on a board twice. (One another copy is giving in a
            // commit not yet done waits here for it.)
            if (r.text(0, 1) != "t") {
                // The first function tells whether the player has a name by now, the second tries
                // to give one. DO NOTHING names no column, so the second's false can mean that the
                // name is taken or that the player already has one; the first can tell these
                // apart.
                out.renamed = nameOne(
                    game.player, false,
                    [&] { return query("SELECT 1 FROM player_names WHERE player = $1", {game.player}).rows() > 0; },
                    [&](const std::string& name, bool renamed) {
                        if (query("INSERT INTO player_names (player, name) VALUES ($1, $2) ON CONFLICT DO NOTHING "
                                  "RETURNING player",
                                  {game.player, name}).rows() == 0)
                            return false;
                        // Recorded in the same transaction as the name, so renamedAfter() can't
                        // report a name that was rolled back.
                        if (renamed)
                            query("INSERT INTO renamed_players (player, name) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                                  {game.player, name});
                        return true;
                    });
            }
        }
        query("COMMIT", {});
    } catch (...) {
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
    return outcomes;
}

namespace {

// One row of the bests as COPY sends it, kept whole until it is handed on.
struct CopiedBest {
    // 0 for all time, 1 for a day, 2 for a week, as in the table's own column.
    int kind;
    int mode;
    // The length of an id in its one spelling: 32 hex digits and 4 dashes, with no zero byte after
    // them.
    std::array<char, 36> player;
    std::int64_t score, seq, at;
};

// Streams the bests in the table's blocks [from, to) (to -1: to its end), as
// they stand in `snapshot`, over a connection of its own, handing them on
// under `deliver` a few thousand at a time; throws DatabaseLost.
void copyBests(const std::string& url, const std::string& snapshot, std::int64_t from, std::int64_t to,
               std::int64_t dayStart, std::int64_t weekStart, std::mutex& deliver,
               const std::function<void(const BestGame&)>& each) {
    PGconn* conn = PQconnectdb(url.c_str());
    // Takes the message before PQfinish frees it, then throws; the connection can't be used after
    // this.
    const auto fail = [&]() {
        const std::string why = oneLine(PQerrorMessage(conn));
        PQfinish(conn);
        throw DatabaseLost("PostgreSQL reading the bests failed: " + why);
    };
    if (PQstatus(conn) != CONNECTION_OK) fail();
    // Every stream sees the one snapshot: a best changed meanwhile (moved to
    // another block) is read once, by one stream, as it was.
    for (const std::string& sql : {std::string("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"),
                                   "SET TRANSACTION SNAPSHOT '" + snapshot + "'"}) {
        // The snapshot must be set before the transaction's first query, and only a transaction of
        // at least REPEATABLE READ can take it.
        PGresult* r = PQexec(conn, sql.c_str());
        const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!ok) fail();
    }
    // COPY streams the rows as lines: a million players never sit in one
    // result. The blocks are read in order (the bests of days long gone
    // leave the rows far apart, which an index walk would visit one by one).
    // The snapshot is the server's own text; the numbers are ours.
    const std::string blocks = "ctid >= '(" + std::to_string(from) + ",0)'::tid" +
                               (to >= 0 ? " AND ctid < '(" + std::to_string(to) + ",0)'::tid" : std::string());
    // COPY takes no bound parameters, so the values stand in the text itself. The order of the
    // columns is the order in which the fields are read below.
    const std::string sql = "COPY (SELECT kind, mode, player, score, seq, listed_at FROM bests WHERE " + blocks +
                            " AND ((kind = 0 AND starts = 0) OR (kind = 1 AND starts = " + std::to_string(dayStart) +
                            ") OR (kind = 2 AND starts = " + std::to_string(weekStart) + "))) TO STDOUT";
    PGresult* start = PQexec(conn, sql.c_str());
    const bool copying = PQresultStatus(start) == PGRES_COPY_OUT;
    PQclear(start);
    if (!copying) fail();
    std::vector<CopiedBest> batch;
    batch.reserve(4096);
    // Takes the lock once a batch, not once a row, and keeps the streams from calling `each` at
    // the same time. An empty batch does no harm.
    auto handOn = [&]() {
        std::lock_guard lock(deliver);
        BestGame best;
        for (const CopiedBest& c : batch) {
            best.mode = c.mode;
            best.period = c.kind == 1 ? Period::day : c.kind == 2 ? Period::week : Period::all;
            best.starts = c.kind == 1 ? dayStart : c.kind == 2 ? weekStart : 0;
            // A view into the batch, which is cleared after this loop: `each` must copy the player
            // if it keeps it.
            best.player = std::string_view(c.player.data(), c.player.size());
            best.score = c.score;
            best.seq = c.seq;
            best.at = c.at;
            each(best);
        }
        batch.clear();
    };
    char* line = nullptr;
    int length = 0;
    // Above 0 is a row's length, -1 the end of the data and -2 an error. Each row is a buffer from
    // libpq that must be given back with PQfreemem.
    while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
        // kind \t mode \t player \t score \t seq \t listed_at \n, all plain.
        std::string_view rest(line, static_cast<std::size_t>(length));
        // Cuts off the text up to the next tab or line break and drops that mark: "0\t3\t..."
        // gives "0", then "3". Once the line is used up it gives empty fields.
        auto field = [&]() {
            const auto tab = rest.find_first_of("\t\n");
            const std::string_view f = rest.substr(0, tab);
            rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
            return f;
        };
        // Takes digits with an optional minus and checks nothing else: "-42" goes 4, 42, then -42.
        // An empty field gives 0.
        auto number = [](std::string_view f) {
            std::int64_t v = 0;
            const bool negative = !f.empty() && f.front() == '-';
            for (const char c : f.substr(negative ? 1 : 0)) v = v * 10 + (c - '0');
            return negative ? -v : v;
        };
        // Each field() moves on by one column, so these statements must stay in the order of the
        // SELECT.
        CopiedBest c{};
        c.kind = static_cast<int>(number(field()));
        c.mode = static_cast<int>(number(field()));
        const std::string_view player = field();
        c.score = number(field());
        c.seq = number(field());
        c.at = number(field());
        const bool canonical = player.size() == c.player.size();  // else on no board
        // Copied out before the line is freed below, as `player` only points into it.
        if (canonical) std::copy(player.begin(), player.end(), c.player.begin());
        PQfreemem(line);
        if (!canonical) continue;
        batch.push_back(c);
        if (batch.size() == 4096) handOn();
    }
    if (length == -2) fail();
    // The last batch is seldom full: of 10,000 rows, two batches of 4,096 went out above and 1,808
    // are left.
    handOn();
    // The end of the data isn't yet success: the statement's own status comes after it, and the
    // stream counts as complete only if that is good.
    PGresult* end = PQgetResult(conn);
    const bool ok = PQresultStatus(end) == PGRES_COMMAND_OK;
    PQclear(end);
    while (PGresult* more = PQgetResult(conn)) PQclear(more);
    if (!ok) fail();
    PQfinish(conn);
}

}  // namespace

// Returns the highest seq in games as of the same snapshot, so a caller can go on from there with
// after(). If this throws, `each` may already have been given some of the bests.
std::int64_t PostgresDatabase::bests(std::int64_t dayStart, std::int64_t weekStart,
                                     const std::function<void(const BestGame&)>& each) {
    // Six parts of the table over connections of their own, at once: the
    // server reads and sends them at the same time, all as of one snapshot,
    // which the last seq is of too.
    const Hold hold(*this, kBulkTime);
    // This transaction must stay open until the threads are done: other connections can take up an
    // exported snapshot only while the transaction that exported it lasts.
    query("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY", {});
    try {
        const Result at = query("SELECT pg_export_snapshot(), pg_relation_size('bests') / "
                                "current_setting('block_size')::bigint, (SELECT COALESCE(MAX(seq), 0) FROM games)",
                                {});
        const std::string snapshot = at.text(0, 0);
        const std::int64_t size = at.integer(0, 1), last = at.integer(0, 2);
        constexpr int kParts = 6;
        std::mutex deliver;
        std::exception_ptr failed;
        std::vector<std::thread> parts;
        // Neighbouring parts share a bound, so no block is missed or read twice. With 100 blocks
        // the parts start at 0, 16, 33, 50, 66 and 83. With an empty table the first five are
        // empty and the last reads from 0 to the end.
        for (int i = 0; i < kParts; ++i)
            parts.emplace_back([&, i] {
                // An exception leaving a thread's function would end the whole program, so it is
                // carried over to the calling thread. If several parts fail, the last one stored
                // is thrown.
                try {
                    // The last part reads to the end, whatever the table grew to.
                    copyBests(url_, snapshot, size * i / kParts, i + 1 < kParts ? size * (i + 1) / kParts : -1,
                              dayStart, weekStart, deliver, each);
                } catch (...) {
                    std::lock_guard lock(deliver);
                    failed = std::current_exception();
                }
            });
        // The threads use this call's local variables, so they are joined before an error is
        // thrown on.
        for (auto& t : parts) t.join();
        if (failed) std::rethrow_exception(failed);
        query("COMMIT", {});
        return last;
    } catch (...) {
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

void PostgresDatabase::bestsOf(const std::string& player, std::int64_t dayStart, std::int64_t weekStart,
                               const std::function<void(const BestGame&)>& each) {
    std::lock_guard lock(mutex_);
    const Result r = query("SELECT kind, mode, score, seq, listed_at FROM bests WHERE player = $1 AND "
                           "(kind = 0 OR (kind = 1 AND starts = $2) OR (kind = 2 AND starts = $3))",
                           {player, std::to_string(dayStart), std::to_string(weekStart)});
    for (int i = 0; i < r.rows(); ++i) {
        BestGame best;
        const auto kind = r.integer(i, 0);
        // The `starts` column isn't fetched: the query lets a day or week through only with the
        // start asked for, so the kind alone gives it.
        best.period = kind == 1 ? Period::day : kind == 2 ? Period::week : Period::all;
        best.starts = kind == 1 ? dayStart : kind == 2 ? weekStart : 0;
        best.mode = static_cast<int>(r.integer(i, 1));
        best.player = player;
        best.score = r.integer(i, 2);
        best.seq = r.integer(i, 3);
        best.at = r.integer(i, 4);
        each(best);
    }
}

// Deletes up to 5,000 rows and returns how many went, so one call stays short and the caller
// repeats it: 12,000 old rows take calls that give 5,000, 5,000 and 2,000. The inner SELECT is
// there because PostgreSQL's DELETE has no LIMIT. Bests of all time (kind 0) are never touched.
std::int64_t PostgresDatabase::forgetBests(std::int64_t dayBefore, std::int64_t weekBefore) {
    const Hold hold(*this, kAnswerTime);
    const Result r = query("WITH gone AS (DELETE FROM bests WHERE ctid IN (SELECT ctid FROM bests WHERE "
                           "(kind = 1 AND starts < $1) OR (kind = 2 AND starts < $2) LIMIT 5000) RETURNING 1) "
                           "SELECT count(*) FROM gone",
                           {std::to_string(dayBefore), std::to_string(weekBefore)});
    return r.integer(0, 0);
}

// One page of listed games in seq order. The last seq of a page is the `seq` to ask the next one
// with; an empty page is the end.
std::vector<ListedGame> PostgresDatabase::after(std::int64_t seq, int limit) {
    const Hold hold(*this, kAnswerTime);
    const Result r = query((std::string("SELECT ") + kColumns + " FROM games WHERE seq > $1 AND " + kListed + " ORDER BY seq LIMIT $2").c_str(),
                           {std::to_string(seq), std::to_string(limit)});
    std::vector<ListedGame> out;
    out.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.game(i));
    return out;
}

// The LEFT JOIN keeps games that have no recording. kListed names its columns without a prefix, so
// the joined table must not get a `player` or `removed_at` column, or the server would find the
// names ambiguous.
std::vector<KeptGame> PostgresDatabase::exportAfter(std::int64_t seq, int limit) {
    const Hold hold(*this, kBulkTime);
    const Result r = query((std::string("SELECT g.seq, g.game, g.player, g.mode, g.score, g.listed_at, r.record "
                                        "FROM games g LEFT JOIN kept_records r ON r.game = g.game WHERE g.seq > $1 AND ") +
                            kListed + " ORDER BY g.seq LIMIT $2").c_str(),
                           {std::to_string(seq), std::to_string(limit)});
    std::vector<KeptGame> out;
    out.reserve(static_cast<std::size_t>(r.rows()));
    // Columns 0 to 5 are what game() reads; 6 is the record, NULL for a game without one.
    for (int i = 0; i < r.rows(); ++i)
        out.push_back({r.game(i), r.isNull(i, 6) ? std::nullopt : KeptRecording::unpack(r.text(i, 6))});
    return out;
}

// Adds the games that aren't there yet and returns their number. It is one transaction, so an
// import that fails leaves nothing behind and can be run again; a repeated one adds 0.
std::size_t PostgresDatabase::importGames(const std::vector<KeptGame>& games) {
    const Hold hold(*this, kBulkTime);
    query("BEGIN", {});
    std::size_t added = 0;
    try {
        // Many rows a statement: one round trip for a thousand games.
        constexpr std::size_t kRows = 1000;
        // 2,500 games go as 1,000, 1,000 and 500. At five parameters a game, a full statement has
        // 5,000, well below the 65,535 that PostgreSQL's protocol allows.
        for (std::size_t from = 0; from < games.size(); from += kRows) {
            const std::size_t to = std::min(games.size(), from + kRows);
            std::string sql = "INSERT INTO games (game, player, mode, score, listed_at) VALUES ";
            std::vector<std::string> params;
            for (std::size_t i = from; i < to; ++i) {
                const ListedGame& g = games[i].listing;
                // The parameters so far: the first game gets $1 to $5, and the second, with n = 5,
                // gets $6 to $10.
                const std::size_t n = params.size();
                sql += (i > from ? ",($" : "($") + std::to_string(n + 1) + ",$" + std::to_string(n + 2) + ",$" +
                       std::to_string(n + 3) + "::integer,$" + std::to_string(n + 4) + "::bigint,$" +
                       std::to_string(n + 5) + "::bigint)";
                params.insert(params.end(), {g.game, g.player, std::to_string(g.mode), std::to_string(g.score),
                                             std::to_string(g.at)});
            }
            sql += " ON CONFLICT (game) DO NOTHING RETURNING game";
            const Result r = query(sql.c_str(), params);
            added += static_cast<std::size_t>(r.rows());
            std::vector<std::string> isNew;
            for (int i = 0; i < r.rows(); ++i) isNew.push_back(r.text(i, 0));
            // RETURNING promises no order, and the binary search below needs one.
            std::sort(isNew.begin(), isNew.end());
            std::string keep = "INSERT INTO kept_records (game, record) VALUES ";
            std::vector<std::string> kept;
            for (std::size_t i = from; i < to; ++i) {
                const KeptGame& k = games[i];
                // A game that was there before keeps what it has: an import adds no recording to
                // it.
                if (!k.record || !std::binary_search(isNew.begin(), isNew.end(), k.listing.game)) continue;
                keep += (kept.empty() ? "($" : ",($") + std::to_string(kept.size() + 1) + ",$" +
                        std::to_string(kept.size() + 2) + ")";
                kept.insert(kept.end(), {k.listing.game, KeptRecording::pack(*k.record)});
            }
            // With no recording to keep, VALUES would have no row after it, which is a syntax
            // error.
            if (!kept.empty()) query((keep + " ON CONFLICT (game) DO NOTHING").c_str(), kept);
        }
        query("COMMIT", {});
    } catch (...) {
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
    return added;
}

namespace {
// With braces this is the array literal that ANY($1::bigint[]) reads, so a list of whatever length
// is one parameter.
std::string arrayOf(const std::vector<std::int64_t>& seqs) { return Database::seqList(seqs, '{', '}'); }
}  // namespace

// In seq order, not that of `seqs`. A seq that doesn't exist or whose game was removed is left
// out, so the answer can be shorter than the question.
std::vector<ListedGame> PostgresDatabase::gamesIn(const std::vector<std::int64_t>& seqs) {
    if (seqs.empty()) return {};
    const Hold hold(*this, kAnswerTime);
    const Result r = query((std::string("SELECT ") + kColumns + " FROM games WHERE seq = ANY($1::bigint[]) AND " +
                            kListed + " ORDER BY seq").c_str(),
                           {arrayOf(seqs)});
    std::vector<ListedGame> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.game(i));
    return out;
}

// PostgreSQL gives out a seq at the insert, not at the commit, so a lower one can appear after a
// higher one. With seq 10 and alsoSeqs {8}, this returns 8 if it is committed by now, then 11 and
// up.
std::vector<Change> PostgresDatabase::changesAfter(std::int64_t seq, const std::vector<std::int64_t>& alsoSeqs) {
    const Hold hold(*this, kAnswerTime);
    const Result r = query("SELECT seq, what, id, at FROM changes WHERE seq > $1 OR seq = ANY($2::bigint[]) ORDER BY seq",
                           {std::to_string(seq), arrayOf(alsoSeqs)});
    std::vector<Change> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.integer(i, 0), r.text(i, 1), r.text(i, 2), r.integer(i, 3)});
    return out;
}

// Returns whether anything changed. The change and its row in `changes` are committed together,
// and a repeated request or an unknown `what` gives false and writes no row, so changesAfter()
// reports real changes only.
bool PostgresDatabase::change(const std::string& what, const std::string& id) {
    const Hold hold(*this, kAnswerTime);
    query("BEGIN", {});
    try {
        const std::string now = std::to_string(Clock::nowMillis());
        bool changed = false;
        // kListed in the condition means that a game already removed keeps its first time of
        // removal, and that a removed player's game isn't removed a second time on its own.
        if (what == "remove-game") {
            changed = query((std::string("UPDATE games SET removed_at = $2 WHERE game = $1 AND ") + kListed +
                             " RETURNING player").c_str(),
                            {id, now}).rows() > 0;
        } else if (what == "remove-player") {
            changed = query("INSERT INTO removed_players (player, removed_at) VALUES ($1, $2) ON CONFLICT DO NOTHING "
                            "RETURNING player",
                            {id, now}).rows() > 0;
        } else if (what == "restore-player") {
            // Games that were removed one by one keep their own removed_at and stay off the
            // boards.
            changed = query("DELETE FROM removed_players WHERE player = $1 RETURNING player", {id}).rows() > 0;
        }
        if (changed) {
            query("INSERT INTO changes (what, id, at) VALUES ($1, $2, $3)", {what, id, now});
        }
        query("COMMIT", {});
        return changed;
    } catch (...) {
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

std::vector<std::string> PostgresDatabase::removedPlayers() {
    const Hold hold(*this, kBulkTime);
    const Result r = query("SELECT player FROM removed_players", {});
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    return out;
}

// Reads the bests of all time, not the whole games table. On equal scores the lower seq comes
// first: of two games with 900 points, seq 12 stands above seq 40.
std::vector<ListedGame> PostgresDatabase::top(int mode, int n) {
    const Hold hold(*this, kBulkTime);
    const Result r = query("SELECT g.seq, g.game, g.player, g.mode, g.score, g.listed_at FROM bests b "
                           "JOIN games g ON g.seq = b.seq WHERE b.kind = 0 AND b.mode = $1 "
                           "ORDER BY b.score DESC, b.seq LIMIT $2",
                           {std::to_string(mode), std::to_string(n)});
    std::vector<ListedGame> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.game(i));
    return out;
}

// The record as it is stored, still packed, unlike in exportAfter(), which unpacks it.
std::optional<std::string> PostgresDatabase::keptRecord(const std::string& game) {
    const Hold hold(*this, kAnswerTime);
    const Result r = query("SELECT record FROM kept_records WHERE game = $1", {game});
    if (r.rows() == 0) return std::nullopt;
    return r.text(0, 0);
}

// Works by seq as changesAfter() does, on the rows that listAll() and claimNames() write.
std::vector<Database::Renamed> PostgresDatabase::renamedAfter(std::int64_t seq,
                                                              const std::vector<std::int64_t>& alsoSeqs) {
    const Hold hold(*this, kAnswerTime);
    const Result r = query("SELECT seq, player, name FROM renamed_players WHERE seq > $1 OR seq = ANY($2::bigint[]) "
                           "ORDER BY seq",
                           {std::to_string(seq), arrayOf(alsoSeqs)});
    std::vector<Renamed> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back({r.integer(i, 0), r.text(i, 1), r.text(i, 2)});
    return out;
}

namespace {
// Texts as one bound value, an array literal, each quoted: no text can end
// its element or the list. (A thousand parameters took the server longer
// to plan than to look up.)
std::string textArray(const std::vector<std::string>& texts) {
    std::string out = "{";
    for (const auto& text : texts) {
        // The opening brace is already there, so a size of 1 means no element yet.
        if (out.size() > 1) out += ',';
        out += '"';
        for (const char c : text) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}
}  // namespace

// The players among these that have a name, in no set order; whoever is missing from the answer
// has none yet.
std::vector<std::string> PostgresDatabase::namedAmong(const std::vector<std::string>& players) {
    if (players.empty()) return {};
    const Hold hold(*this, kAnswerTime);
    const Result r = query("SELECT player FROM player_names WHERE player = ANY($1::text[])", {textArray(players)});
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    return out;
}

// Tries to give each player the name beside it and returns the players who got theirs. The others
// are left out because the name was taken, also by an earlier row here, or because they had a name
// already.
std::vector<std::string> PostgresDatabase::claimNames(const std::vector<std::pair<std::string, std::string>>& rows,
                                                      bool renamed) {
    if (rows.empty()) return {};
    const Hold hold(*this, kAnswerTime);
    std::string sql = "INSERT INTO player_names (player, name) VALUES ";
    std::vector<std::string> params;
    for (const auto& [player, name] : rows) {
        // Each pair takes the next two numbers: ($1,$2), then ($3,$4).
        sql += (params.empty() ? "($" : ",($") + std::to_string(params.size() + 1) + ",$" +
               std::to_string(params.size() + 2) + ")";
        params.insert(params.end(), {player, name});
    }
    sql += " ON CONFLICT DO NOTHING RETURNING player, name";
    query("BEGIN", {});
    std::vector<std::string> named;
    try {
        // Names given in bulk (to the players listed before names were kept,
        // or to an import's) need no sync each: the next synced commit syncs
        // the log past them.
        query("SET LOCAL synchronous_commit = off", {});
        const Result r = query(sql.c_str(), params);
        for (int i = 0; i < r.rows(); ++i) {
            named.push_back(r.text(i, 0));
            // The flag holds for the whole batch, so a caller must not mix first names with later
            // variants in one call.
            if (renamed)
                query("INSERT INTO renamed_players (player, name) VALUES ($1, $2) ON CONFLICT DO NOTHING",
                      {r.text(i, 0), r.text(i, 1)});
        }
        query("COMMIT", {});
    } catch (...) {
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
    return named;
}

// Having a row at all is the mark; its value isn't read.
bool PostgresDatabase::namesFilled() {
    const Hold hold(*this, kAnswerTime);
    return query("SELECT 1 FROM names_filled", {}).rows() > 0;
}

// To be called only after the names are committed: a mark set earlier would outlast a filling that
// broke off halfway.
void PostgresDatabase::markNamesFilled() {
    const Hold hold(*this, kAnswerTime);
    query("INSERT INTO names_filled (done) VALUES (1)", {});
}

// Ordered by each player's first game, so of two players whose ids give the same name the one
// listed earlier comes first. Players whose games were removed are included.
std::vector<std::string> PostgresDatabase::unnamedPlayers() {
    const Hold hold(*this, kBulkTime);
    const Result r = query("SELECT player FROM games WHERE player NOT IN (SELECT player FROM player_names) "
                           "GROUP BY player ORDER BY MIN(seq)",
                           {});
    std::vector<std::string> out;
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.text(i, 0));
    return out;
}

}  // namespace scores
