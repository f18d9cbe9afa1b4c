/*
 * Stores and reads listed games over a single libpq connection. Public methods take mutex_ and
 * send their SQL through query(), which gets the connection from connection(), opening a new one
 * when needed. A failed statement ends in lost(), which closes the connection and throws
 * DatabaseLost, so the next call starts on a fresh one. Nothing is retried here.
 */
#include "scores/PostgresDatabase.h"

#include <chrono>
#include <string>
#include <vector>

namespace scores {

namespace {
// Result::game() reads these by position, so the order here and the column numbers there must
// change together.
constexpr const char* kColumns = "seq, game, player, mode, score, listed_at";

// A connection error's message on one line.
std::string oneLine(const char* text) {
    std::string out = text ? text : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    for (char& c : out)
        if (c == '\n') c = ' ';
    return out;
}
}  // namespace

// Owns one PGresult and clears it at the end. Moving empties the source, and PQclear accepts null,
// so the result is freed once.
class PostgresDatabase::Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    ~Result() { PQclear(r_); }
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int column) const { return PQgetvalue(r_, row, column); }
    // libpq gives an SQL NULL as empty text, on which stoll throws, so the column must hold a
    // number.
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
    PGresult* r_;
};

// Connects at once, so a server that can't be reached shows up here as DatabaseLost and not at the
// first query.
PostgresDatabase::PostgresDatabase(std::string url) : url_(std::move(url)) {
    std::lock_guard lock(mutex_);
    connection();
}

PostgresDatabase::~PostgresDatabase() {
    if (conn_) PQfinish(conn_);
}

// The message is built first because its text belongs to the connection, which PQfinish frees.
void PostgresDatabase::lost(const std::string& what) {
    // The URL may hold a password: it is never part of a message.
    std::string message = "PostgreSQL " + what + ": " + oneLine(conn_ ? PQerrorMessage(conn_) : "not connected");
    if (conn_) PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseLost(message);
}

PGconn* PostgresDatabase::connection() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) return conn_;
    if (conn_) PQfinish(conn_);
    conn_ = PQconnectdb(url_.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) lost("connection failed");
    // A 201 is a commit on disk, whatever the server's default.
    PGresult* r = PQexec(conn_, "SET synchronous_commit = on; SET client_min_messages = warning");
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
    if (!ok) lost("set-up failed");
    return conn_;
}

PostgresDatabase::Result PostgresDatabase::query(const char* sql, std::initializer_list<std::string> params) {
    std::vector<const char*> values;
    // These pointers lead into the caller's strings, which live until the call is over.
    for (const auto& p : params) values.push_back(p.c_str());
    PGconn* conn = connection();
    PGresult* r = PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Result(r);
    // The code is copied before PQclear frees it. It is null when the failure didn't come from the
    // server, such as a broken connection.
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const std::string code = state ? state : "";
    PQclear(r);
    lost(std::string("query failed") + (code.empty() ? "" : " (" + code + ")"));
}

void PostgresDatabase::migrate() {
    std::lock_guard lock(mutex_);
    // All pending migrations share one transaction, so either all of them are recorded and applied
    // or none is.
    query("BEGIN", {});
    try {
        // Two copies of the service starting at once migrate one after the other.
        query("SELECT pg_advisory_xact_lock(7242001)", {});
        query("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)",
              {});
        // Read only once the lock is held; read earlier, it could miss what another copy is just
        // committing.
        const std::int64_t have = query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}).integer(0, 0);
        for (const Migration& m : migrations()) {
            // With version 3 stored, 1 to 3 are skipped and 4 onwards run. A new migration
            // therefore needs a number above those already applied.
            if (m.version <= have) continue;
            // PQexecParams takes a single statement, so each migration must be one.
            query(m.postgresql, {});
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count();
            query("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                  {std::to_string(m.version), std::to_string(now)});
        }
        query("COMMIT", {});
    } catch (...) {
        // After a failed query the connection is already closed, which ends the transaction by
        // itself. This serves exceptions from elsewhere, such as stoll.
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
}

std::optional<ListedGame> PostgresDatabase::find(const std::string& game) {
    std::lock_guard lock(mutex_);
    const Result r = query((std::string("SELECT ") + kColumns + " FROM games WHERE game = $1").c_str(), {game});
    if (r.rows() == 0) return std::nullopt;
    return r.game(0);
}

// A game already stored gives no row back: the result is false, and both the stored row and
// game.seq stay as they were.
bool PostgresDatabase::insert(ListedGame& game) {
    std::lock_guard lock(mutex_);
    const Result r = query(
        "INSERT INTO games (game, player, mode, score, listed_at) VALUES ($1, $2, $3, $4, $5) "
        "ON CONFLICT (game) DO NOTHING RETURNING seq",
        {game.game, game.player, std::to_string(game.mode), std::to_string(game.score), std::to_string(game.at)});
    if (r.rows() == 0) return false;
    game.seq = r.integer(0, 0);
    return true;
}

// seq itself is left out, so passing the last seq received fetches the next page.
std::vector<ListedGame> PostgresDatabase::after(std::int64_t seq, int limit) {
    std::lock_guard lock(mutex_);
    const Result r = query((std::string("SELECT ") + kColumns + " FROM games WHERE seq > $1 ORDER BY seq LIMIT $2").c_str(),
                           {std::to_string(seq), std::to_string(limit)});
    std::vector<ListedGame> out;
    out.reserve(static_cast<std::size_t>(r.rows()));
    for (int i = 0; i < r.rows(); ++i) out.push_back(r.game(i));
    return out;
}

}  // namespace scores
