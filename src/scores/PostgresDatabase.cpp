#include "scores/PostgresDatabase.h"

#include <chrono>
#include <string>
#include <vector>

namespace scores {

namespace {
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

class PostgresDatabase::Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    ~Result() { PQclear(r_); }
    int rows() const { return PQntuples(r_); }
    std::string text(int row, int column) const { return PQgetvalue(r_, row, column); }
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

PostgresDatabase::PostgresDatabase(std::string url) : url_(std::move(url)) {
    std::lock_guard lock(mutex_);
    connection();
}

PostgresDatabase::~PostgresDatabase() {
    if (conn_) PQfinish(conn_);
}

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
    for (const auto& p : params) values.push_back(p.c_str());
    PGconn* conn = connection();
    PGresult* r = PQexecParams(conn, sql, static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                               nullptr, 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return Result(r);
    const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
    const std::string code = state ? state : "";
    PQclear(r);
    lost(std::string("query failed") + (code.empty() ? "" : " (" + code + ")"));
}

void PostgresDatabase::script(const char* sql) {
    PGresult* r = PQexec(connection(), sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
    PQclear(r);
    if (!ok) lost("migration failed");
}

void PostgresDatabase::migrate() {
    std::lock_guard lock(mutex_);
    query("BEGIN", {});
    try {
        // Two copies of the service starting at once migrate one after the other.
        query("SELECT pg_advisory_xact_lock(7242001)", {});
        query("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)",
              {});
        const std::int64_t have = query("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", {}).integer(0, 0);
        for (const Migration& m : migrations()) {
            if (m.version <= have) continue;
            script(m.postgresql);
            const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch()).count();
            query("INSERT INTO schema_migrations (version, applied_at) VALUES ($1, $2)",
                  {std::to_string(m.version), std::to_string(now)});
        }
        query("COMMIT", {});
    } catch (...) {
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

std::vector<bool> PostgresDatabase::insertAll(std::vector<ListedGame>& games) {
    std::lock_guard lock(mutex_);
    std::vector<bool> listed;
    listed.reserve(games.size());
    query("BEGIN", {});
    try {
        for (ListedGame& game : games) {
            const Result r = query(
                "INSERT INTO games (game, player, mode, score, listed_at) VALUES ($1, $2, $3, $4, $5) "
                "ON CONFLICT (game) DO NOTHING RETURNING seq",
                {game.game, game.player, std::to_string(game.mode), std::to_string(game.score),
                 std::to_string(game.at)});
            if (r.rows() > 0) game.seq = r.integer(0, 0);
            listed.push_back(r.rows() > 0);
        }
        query("COMMIT", {});
    } catch (...) {
        if (conn_) PQclear(PQexec(conn_, "ROLLBACK"));
        throw;
    }
    return listed;
}

std::int64_t PostgresDatabase::bests(std::int64_t dayStart, std::int64_t weekStart,
                                     const std::function<void(const BestGame&)>& each) {
    std::lock_guard lock(mutex_);
    PGconn* conn = connection();
    // COPY streams the rows as lines: a million players never sit in one result.
    const std::string sql = "COPY (SELECT kind, mode, player, score, seq, listed_at FROM bests WHERE kind = 0 "
                            "OR (kind = 1 AND starts = " + std::to_string(dayStart) + ") "
                            "OR (kind = 2 AND starts = " + std::to_string(weekStart) + ")) TO STDOUT";
    PGresult* start = PQexec(conn, sql.c_str());
    const bool copying = PQresultStatus(start) == PGRES_COPY_OUT;
    PQclear(start);
    if (!copying) lost("reading the bests failed");
    char* line = nullptr;
    int length = 0;
    while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
        // kind \t mode \t player \t score \t seq \t listed_at \n, all plain.
        std::string_view rest(line, static_cast<std::size_t>(length));
        auto field = [&]() {
            const auto tab = rest.find_first_of("\t\n");
            const std::string_view f = rest.substr(0, tab);
            rest.remove_prefix(tab == std::string_view::npos ? rest.size() : tab + 1);
            return f;
        };
        auto number = [](std::string_view f) {
            std::int64_t v = 0;
            const bool negative = !f.empty() && f.front() == '-';
            for (const char c : f.substr(negative ? 1 : 0)) v = v * 10 + (c - '0');
            return negative ? -v : v;
        };
        BestGame best;
        const std::int64_t kind = number(field());
        best.period = kind == 1 ? Period::day : kind == 2 ? Period::week : Period::all;
        best.starts = kind == 1 ? dayStart : kind == 2 ? weekStart : 0;
        best.mode = static_cast<int>(number(field()));
        best.player = field();
        best.score = number(field());
        best.seq = number(field());
        best.at = number(field());
        each(best);
        PQfreemem(line);
    }
    if (length == -2) lost("reading the bests failed");
    PGresult* end = PQgetResult(conn);
    const bool ok = PQresultStatus(end) == PGRES_COMMAND_OK;
    PQclear(end);
    while (PGresult* more = PQgetResult(conn)) PQclear(more);
    if (!ok) lost("reading the bests failed");
    return query("SELECT COALESCE(MAX(seq), 0) FROM games", {}).integer(0, 0);
}

void PostgresDatabase::forgetBests(std::int64_t dayBefore, std::int64_t weekBefore) {
    std::lock_guard lock(mutex_);
    query("DELETE FROM bests WHERE (kind = 1 AND starts < $1) OR (kind = 2 AND starts < $2)",
          {std::to_string(dayBefore), std::to_string(weekBefore)});
}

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
