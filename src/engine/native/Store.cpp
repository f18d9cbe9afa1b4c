#include "engine/Store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "engine/AppInfo.h"
#include "engine/Log.h"
#include "engine/native/StoreFolder.h"

namespace engine {

namespace {

constexpr const char* memoryName = ":memory:";
// The one shape of the store table, and its text as SQLite keeps it.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS store(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
constexpr const char* kTableSql = "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";

// Beside the store table: text values, the outbox in the order added, and
// what of the outbox could never be sent.
constexpr const char* kTextsSql = "CREATE TABLE texts(key TEXT PRIMARY KEY, value TEXT NOT NULL)";
constexpr const char* kOutboxSql =
    "CREATE TABLE outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, body TEXT NOT NULL)";
constexpr const char* kAsideSql =
    "CREATE TABLE outbox_aside(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL, body TEXT NOT NULL, "
    "why TEXT NOT NULL)";
// How many items set aside are kept, the newest.
constexpr int kAsideKept = 10;

struct Column {
    const char* name;
    const char* type;
    int notNull;
    int primaryKey;
};
// A table as the game makes it: its columns, its text, and the one index
// allowed beside it (its own UNIQUE or PRIMARY KEY's).
struct Shape {
    const char* table;
    std::vector<Column> columns;
    const char* sql;
    const char* index;
};
const Shape kStoreShape{"store", {{"key", "TEXT", 0, 1}, {"value", "INTEGER", 1, 0}}, kTableSql,
                        "sqlite_autoindex_store_1"};
const Shape kTextsShape{"texts", {{"key", "TEXT", 0, 1}, {"value", "TEXT", 1, 0}}, kTextsSql,
                        "sqlite_autoindex_texts_1"};
const Shape kOutboxShape{"outbox", {{"seq", "INTEGER", 0, 1}, {"id", "TEXT", 1, 0}, {"body", "TEXT", 1, 0}},
                         kOutboxSql, "sqlite_autoindex_outbox_1"};
const Shape kAsideShape{"outbox_aside",
                        {{"seq", "INTEGER", 0, 1}, {"id", "TEXT", 1, 0}, {"body", "TEXT", 1, 0}, {"why", "TEXT", 1, 0}},
                        kAsideSql, ""};

// SQL text without blanks and in lower case, to compare definitions.
std::string squeezed(const char* sql) {
    std::string out;
    for (const char* c = sql; *c; ++c)
        if (*c != ' ' && *c != '\t' && *c != '\n' && *c != '\r')
            out += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
    return out;
}

void say(const std::string& text) { logLine("store: %s", text.c_str()); }

// A file that SQLite can't make sense of, as opposed to one it can't reach.
bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// A file that turns writes down as a whole (full, read-only, locked, its
// disk failing), as opposed to one statement's own trouble.
bool refusesWrites(int rc) {
    switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN: return true;
    default: return false;
    }
}

int clampToInt(sqlite3_int64 v) {
    if (v < INT_MIN) return INT_MIN;
    if (v > INT_MAX) return INT_MAX;
    return static_cast<int>(v);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// rename() that never replaces an existing file.
bool moveNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system can't promise it; checking first is the best left.
    if (exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Moves the file and its -wal and -shm to <file>.corrupt-<time>[-n], keeping
// the three names together so the moved set still opens as one database.
// Returns a line saying what went where, or "" if the file could not be moved.
std::string moveAside(const std::string& file) {
    const std::string base = file + ".corrupt-" + timestamp();
    for (int n = 0; n < 1000; ++n) {
        const std::string dest = n == 0 ? base : base + "-" + std::to_string(n);
        if (exists(dest) || exists(dest + "-wal") || exists(dest + "-shm")) continue;
        if (exists(file) && !moveNoReplace(file, dest)) {
            if (errno == EEXIST) continue;
            say("can't move " + file + " aside to " + dest + ": " + std::strerror(errno));
            return "";
        }
        std::string where = "moved " + file + " to " + dest;
        for (const char* suffix : {"-wal", "-shm"}) {
            if (!exists(file + suffix)) continue;
            if (moveNoReplace(file + suffix, dest + suffix))
                where += ", " + file + suffix + " to " + dest + suffix;
            else
                where += " (" + file + suffix + " stays: " + std::strerror(errno) + ")";
        }
        return where;
    }
    say("can't find a free name to move " + file + " aside");
    return "";
}

// What a path that isn't a regular file is, for the message.
const char* notRegular(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : "";
}

// What a store holds: its integers, its texts and its outbox (oldest first).
struct Contents {
    std::vector<std::pair<std::string, sqlite3_int64>> rows;
    std::vector<std::pair<std::string, std::string>> texts;
    std::vector<Store::OutboxItem> outbox;
};

// Each row of `sql` whose two columns are both there, as text; nullopt when
// the statement can't run at all.
std::optional<std::vector<std::pair<std::string, std::string>>> readPairs(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    std::vector<std::pair<std::string, std::string>> out;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL || sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;
        out.emplace_back(columnText(stmt, 0), columnText(stmt, 1));
    }
    sqlite3_finalize(stmt);
    return out;
}

// Whatever of a store can still be read, so that a fresh store (or the one
// in memory) starts with the progress the player had, the player's id and
// the games still to be sent; each table apart, so damage to one leaves the
// others. Nothing when not one of them reads.
std::optional<Contents> trySalvage(sqlite3* db) {
    Contents contents;
    auto rows = readPairs(db, "SELECT key, value FROM store");
    if (rows) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT key, value FROM store", -1, &stmt, nullptr) == SQLITE_OK)
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                if (!key || sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;
                contents.rows.emplace_back(std::string(key, sqlite3_column_bytes(stmt, 0)),
                                           sqlite3_column_int64(stmt, 1));
            }
        sqlite3_finalize(stmt);
    }
    const auto texts = readPairs(db, "SELECT key, value FROM texts");
    if (texts) contents.texts = *texts;
    auto items = readPairs(db, "SELECT id, body FROM outbox ORDER BY seq");
    if (!items) items = readPairs(db, "SELECT id, body FROM outbox");
    if (items)
        for (auto& [id, body] : *items) contents.outbox.push_back({std::move(id), std::move(body)});
    if (!rows && !texts && !items) return std::nullopt;
    return contents;
}

// The same through a connection of its own that overlooks a damaged schema,
// as a store whose table points at a page that isn't there has: the other
// tables still read.
std::optional<Contents> trySalvageFile(const std::string& file) {
    sqlite3* reader = nullptr;
    std::optional<Contents> contents;
    if (sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_exec(reader, "PRAGMA writable_schema=ON", nullptr, nullptr, nullptr) == SQLITE_OK)
        contents = trySalvage(reader);
    sqlite3_close(reader);
    return contents;
}

Contents salvage(sqlite3* db) { return trySalvage(db).value_or(Contents{}); }

// "12 keys", "12 keys, the player's texts and 3 games waiting".
std::string describe(const Contents& c) {
    std::string text = std::to_string(c.rows.size()) + " keys";
    if (!c.texts.empty()) text += ", " + std::to_string(c.texts.size()) + " texts";
    if (!c.outbox.empty()) text += " and " + std::to_string(c.outbox.size()) + " items to send";
    return text;
}

// A path as the path part of a file: URI.
std::string uriPath(const std::string& path) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

}  // namespace

struct Store::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* get = nullptr;
    sqlite3_stmt* set = nullptr;
    std::string path;  // the file in use, or ":memory:"
    bool memory = false;
    std::string lastError;  // SQLite's message for the last failed write
    std::size_t setAside = 0;  // unreadable outbox items found this run
    std::set<std::string> said;  // what went wrong with the texts and the outbox, said once each

    enum class Result { Ok, Damaged, Unreachable };

    void closeDb() {
        sqlite3_finalize(get);
        sqlite3_finalize(set);
        get = set = nullptr;
        if (db && sqlite3_close(db) != SQLITE_OK) say("closing " + path + ": " + sqlite3_errmsg(db));
        db = nullptr;
        path.clear();
        memory = false;
    }

    Result classify(int rc, std::string& why) {
        why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        return isDamage(rc) ? Result::Damaged : Result::Unreachable;
    }

    Result exec(const char* sql, std::string& why) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        return rc == SQLITE_OK ? Result::Ok : classify(rc, why);
    }

    // Opens `file` as the store. On failure the connection is left open (when
    // there is one) so the caller can still read what is left of it.
    Result tryOpen(const std::string& file, std::string& why) {
        const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
        int rc = sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
        path = file;
        if (rc != SQLITE_OK) return classify(rc, why);
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, 2000);

        // Reading the schema is what first looks inside the file.
        if (auto r = exec("SELECT count(*) FROM sqlite_master", why); r != Result::Ok) return r;
        sqlite3_stmt* check = nullptr;
        rc = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr);
        if (rc == SQLITE_OK) rc = sqlite3_step(check);
        if (rc == SQLITE_ROW) {
            const auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            if (!verdict || std::strcmp(verdict, "ok") != 0) {
                why = std::string("quick_check: ") + (verdict ? verdict : "no verdict");
                sqlite3_finalize(check);
                return Result::Damaged;
            }
            rc = SQLITE_OK;
        }
        sqlite3_finalize(check);
        if (rc != SQLITE_OK) return classify(rc, why);

        if (sqlite3_db_readonly(db, "main") == 1) {
            why = "the file is read-only";
            return Result::Unreachable;
        }
        if (auto r = exec("PRAGMA journal_mode=WAL", why); r != Result::Ok) return r;
        if (auto r = exec("PRAGMA synchronous=FULL", why); r != Result::Ok) return r;
        return createTableAndStatements(why);
    }

    Result createTableAndStatements(std::string& why) {
        if (auto r = exec(kCreateTable, why); r != Result::Ok) return r;
        // A store table of another shape, or one with triggers or indexes of
        // its own, may take our reads and turn our writes down: not one we
        // can use without changing someone's data, so it counts as damage.
        if (std::string shape = otherShape(kStoreShape); !shape.empty()) {
            why = "its store table has another shape: " + shape;
            return Result::Damaged;
        }
        // The other tables hold nothing of progress: one of another shape is
        // put aside in the file and a fresh one made beside it.
        for (const Shape* table : {&kTextsShape, &kOutboxShape, &kAsideShape})
            if (auto r = makeTable(*table, why); r != Result::Ok) return r;
        int rc = sqlite3_prepare_v2(db, "SELECT value FROM store WHERE key = ?1", -1, &get, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db,
                                    "INSERT INTO store(key, value) VALUES(?1, ?2) "
                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                    -1, &set, nullptr);
        if (rc == SQLITE_OK) return Result::Ok;
        why = std::string("its store table has another shape: ") + sqlite3_errmsg(db);
        return (rc & 0xff) == SQLITE_ERROR ? Result::Damaged : classify(rc, why);
    }

    bool tableExists(const std::string& name) {
        bool found = false;
        run("SELECT 1 FROM sqlite_master WHERE name = ?1 COLLATE NOCASE", {name},
            [&](sqlite3_stmt*) { found = true; });
        return found;
    }

    std::vector<std::string> columnsOf(const std::string& table) {
        std::vector<std::string> names;
        run("SELECT name FROM pragma_table_info(?1)", {table},
            [&](sqlite3_stmt* stmt) { names.push_back(columnText(stmt, 0)); });
        return names;
    }

    // Creates `shape`'s table if it isn't there; one of another shape is
    // renamed <table>_other_<time> and a fresh one takes what it held that
    // fits (rows whose columns of the same names are there).
    Result makeTable(const Shape& shape, std::string& why) {
        const std::string create = std::string(shape.sql).replace(0, 12, "CREATE TABLE IF NOT EXISTS");
        if (auto r = exec(create.c_str(), why); r != Result::Ok) return r;
        const std::string differs = otherShape(shape);
        if (differs.empty()) return Result::Ok;
        std::string aside = std::string(shape.table) + "_other_" + timestamp();
        for (int n = 1; tableExists(aside); ++n) aside = std::string(shape.table) + "_other_" + timestamp() + "_" + std::to_string(n);
        const std::string quoted = "\"" + aside + "\"";
        std::string rename = std::string("ALTER TABLE ") + shape.table + " RENAME TO " + quoted;
        // Renaming checks the whole schema; a trigger or view of someone
        // else's that names the table must not stop it.
        exec("PRAGMA legacy_alter_table=ON", why);
        const Result renamed = exec(rename.c_str(), why);
        exec("PRAGMA legacy_alter_table=OFF", why);
        if (renamed != Result::Ok) return renamed;
        if (auto r = exec(shape.sql, why); r != Result::Ok) return r;

        // What of the old one fits the new one, in its order when it had one.
        const std::vector<std::string> had = columnsOf(aside);
        std::string names, values, where;
        for (const Column& c : shape.columns) {
            if (c.primaryKey && std::strcmp(c.type, "INTEGER") == 0) continue;  // made anew
            if (std::find(had.begin(), had.end(), c.name) == had.end()) {
                names.clear();
                break;
            }
            names += std::string(names.empty() ? "" : ", ") + c.name;
            values += std::string(values.empty() ? "" : ", ") + "CAST(" + c.name + " AS TEXT)";
            where += std::string(where.empty() ? "" : " AND ") + c.name + " IS NOT NULL";
        }
        long long before = 0, kept = 0;
        run(("SELECT count(*) FROM " + quoted).c_str(), {},
            [&](sqlite3_stmt* stmt) { before = sqlite3_column_int64(stmt, 0); });
        if (!names.empty()) {
            const std::string copy = std::string("INSERT OR IGNORE INTO ") + shape.table + "(" + names + ") SELECT " +
                                     values + " FROM " + quoted + " WHERE " + where;
            bool copied = run((copy + " ORDER BY rowid").c_str(), {});
            if (!copied) copied = run(copy.c_str(), {});
            if (copied) kept = sqlite3_changes(db);
        }
        if (std::strcmp(shape.table, "outbox") == 0) setAside += static_cast<std::size_t>(before - kept);
        say("the " + std::string(shape.table) + " table of " + path + " has another shape (" + differs +
            "); renamed it " + aside + ", a fresh one holds the " + std::to_string(kept) + " of its " +
            std::to_string(before) + " rows that fit");
        return Result::Ok;
    }

    // "" when the table is exactly the game's, else what differs.
    std::string otherShape(const Shape& shape) {
        std::string differs;
        sqlite3_stmt* stmt = nullptr;
        std::size_t n = 0;
        const std::vector<Column>& expected = shape.columns;
        if (sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info(?1)", -1, &stmt,
                               nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return std::string("can't read its columns: ") + sqlite3_errmsg(db);
        }
        sqlite3_bind_text(stmt, 1, shape.table, -1, SQLITE_STATIC);
        while (differs.empty() && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            const std::string column = name ? name : "";
            if (n >= expected.size()) {
                differs = "an extra column " + column;
            } else {
                const Column& want = expected[n];
                if (column != want.name || !type || sqlite3_stricmp(type, want.type) != 0 ||
                    sqlite3_column_int(stmt, 2) != want.notNull ||
                    sqlite3_column_int(stmt, 3) != want.primaryKey)
                    differs = "column " + std::to_string(n + 1) + " is " + column + " " + (type ? type : "");
            }
            ++n;
        }
        sqlite3_finalize(stmt);
        if (differs.empty() && n != expected.size()) differs = std::to_string(n) + " columns";
        if (!differs.empty()) return differs;

        // Constraints (CHECK, COLLATE, WITHOUT ROWID) show only in its text.
        if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?1", -1, &stmt,
                               nullptr) == SQLITE_OK) {
            sqlite3_bind_text(stmt, 1, shape.table, -1, SQLITE_STATIC);
            if (sqlite3_step(stmt) == SQLITE_ROW) {
                const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
                if (!sql || squeezed(sql) != squeezed(shape.sql)) differs = std::string("it is ") + (sql ? sql : "");
            }
        }
        sqlite3_finalize(stmt);
        if (!differs.empty()) return differs;

        // Its own primary key index is the one thing allowed beside it.
        if (sqlite3_prepare_v2(db,
                               "SELECT type, name FROM sqlite_master WHERE tbl_name = ?1 COLLATE NOCASE "
                               "AND NOT (type = 'table' AND name = ?1) "
                               "AND NOT (type = 'index' AND name = ?2) LIMIT 1",
                               -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return std::string("can't read its schema: ") + sqlite3_errmsg(db);
        }
        sqlite3_bind_text(stmt, 1, shape.table, -1, SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, shape.index, -1, SQLITE_STATIC);
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            differs = std::string(type && type[0] == 'i' ? "an " : "a ") + (type ? type : "thing") + " " +
                      (name ? name : "") + " on it";
        }
        sqlite3_finalize(stmt);
        return differs;
    }

    void openMemory(const Contents& contents = {}) {
        closeDb();
        std::string why;
        if (sqlite3_open(memoryName, &db) != SQLITE_OK || createTableAndStatements(why) != Result::Ok) {
            // Only out of memory gets here; reads then give their defaults.
            say(std::string("can't even keep the store in memory: ") + (db ? sqlite3_errmsg(db) : ""));
            closeDb();
            return;
        }
        path = memoryName;
        memory = true;
        restore(contents);
    }

    void restore(const Contents& contents) {
        for (const auto& [key, value] : contents.rows) write(key, value);
        for (const auto& [key, value] : contents.texts)
            run("INSERT OR IGNORE INTO texts(key, value) VALUES(?1, ?2)", {key, value});
        for (const OutboxItem& item : contents.outbox)
            run("INSERT OR IGNORE INTO outbox(id, body) VALUES(?1, ?2)", {item.id, item.body});
    }

    // One autocommit statement: when it returns, the set is on disk.
    int write(const std::string& key, sqlite3_int64 value) {
        sqlite3_bind_text(set, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(set, 2, value);
        const int rc = sqlite3_step(set);
        if (rc != SQLITE_DONE) lastError = sqlite3_errmsg(db);
        sqlite3_reset(set);
        sqlite3_clear_bindings(set);
        return rc;
    }

    // Opens `file`, moving a damaged one aside first; returns false when it
    // ended in memory.
    bool openFile(const std::string& file) {
        // SQLite would wait for ever for a writer on a FIFO and can't keep a
        // database in a device or a folder; none of them holds progress.
        struct stat st;
        if (::stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            say(file + " is " + notRegular(st.st_mode) +
                ", not a file; playing on in memory, progress won't be saved this run");
            openMemory();
            return false;
        }
        std::string why;
        auto result = tryOpen(file, why);
        if (result == Result::Ok) return true;
        if (result == Result::Damaged) return replaceDamaged(file, why);
        playOnInMemory(file, why, readOnly(file));
        return false;
    }

    // A file that can be read but not written (a read-only folder, a file of
    // another user, a full disk): the player still sees what it holds, plays
    // on under the same id, its games waiting are still sent, and the file
    // stays exactly as it is.
    void playOnInMemory(const std::string& file, const std::string& why, const Contents& contents) {
        say("can't write to " + file + " (" + why + "); playing on in memory with the " + describe(contents) +
            " read from it; progress won't be saved this run");
        openMemory(contents);
    }

    // What a file holds, read without writing to it: through the connection
    // that failed, then a read-only one. A WAL file in a folder that can't be
    // written can't get its -shm, so then a copy of the file and its -wal
    // is read in the temporary folder; failing that, the main file alone.
    Contents readOnly(const std::string& file) {
        if (db) {
            std::optional<Contents> contents = trySalvage(db);
            if (contents) return *contents;
        }
        closeDb();
        if (auto contents = readUri("file:" + uriPath(file) + "?mode=ro")) return *contents;
        if (auto contents = readCopy(file)) return *contents;
        if (auto contents = readUri("file:" + uriPath(file) + "?immutable=1")) return *contents;
        return {};
    }

    static std::optional<Contents> readUri(const std::string& uri) {
        sqlite3* reader = nullptr;
        std::optional<Contents> contents;
        if (sqlite3_open_v2(uri.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK)
            contents = trySalvage(reader);
        sqlite3_close(reader);
        return contents;
    }

    static std::optional<Contents> readCopy(const std::string& file) {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "store-copy-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return std::nullopt;
        const fs::path folder = pattern;
        const fs::path copy = folder / "store.sqlite3";
        std::optional<Contents> contents;
        if (fs::copy_file(file, copy, ec)) {
            if (exists(file + "-wal")) fs::copy_file(file + "-wal", copy.string() + "-wal", ec);
            sqlite3* reader = nullptr;
            if (!ec && sqlite3_open_v2(copy.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                contents = trySalvage(reader);
            sqlite3_close(reader);
        }
        fs::remove_all(folder, ec);
        return contents;
    }

    // The file at `file` (open or not) is damaged: keep what can be read,
    // move it aside and start a fresh store at the same path.
    bool replaceDamaged(const std::string& file, const std::string& why) {
        std::optional<Contents> read = db ? trySalvage(db) : std::nullopt;
        if (!read) read = trySalvageFile(file);
        const Contents contents = read.value_or(Contents{});
        // Closing the last connection would checkpoint and delete the -wal,
        // and the -wal may hold the only copy of the player's recent sets.
        if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        closeDb();
        const std::string where = moveAside(file);
        if (where.empty()) {
            say(file + " is damaged (" + why + "); keeping the store in memory for this run");
            openMemory(contents);
            return false;
        }
        std::string freshWhy;
        if (tryOpen(file, freshWhy) != Result::Ok) {
            say(file + " is damaged (" + why + "); " + where + "; can't start a fresh one (" + freshWhy +
                "), keeping the store in memory for this run");
            openMemory(contents);
            return false;
        }
        restore(contents);
        const bool any = !contents.rows.empty() || !contents.texts.empty() || !contents.outbox.empty();
        std::string kept = any ? ", " + describe(contents) + " kept" : "";
        say(file + " is damaged (" + why + "); " + where + "; started a fresh store" + kept);
        return true;
    }

    // One statement with text parameters, each row's columns handed to
    // `row`; SQLite's result (SQLITE_DONE when it all went well).
    int runRc(const char* sql, std::initializer_list<std::string> params,
              const std::function<void(sqlite3_stmt*)>& row = {}) {
        if (!db) return SQLITE_MISUSE;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        int n = 1;
        for (const std::string& p : params)
            if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, n++, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW && row) row(stmt);
        }
        if (rc != SQLITE_DONE) lastError = sqlite3_errmsg(db);
        sqlite3_finalize(stmt);
        return rc;
    }

    bool run(const char* sql, std::initializer_list<std::string> params,
             const std::function<void(sqlite3_stmt*)>& row = {}) {
        return runRc(sql, params, row) == SQLITE_DONE;
    }

    // Said once for each table and each kind of trouble while the store is
    // open: a call made every frame must not say it every frame.
    void sayOnce(const char* what, const std::string& text) {
        if (said.insert(std::string(what) + "\n" + text).second) say(text);
    }

    // A read of the texts or the outbox: damage found now is moved aside and
    // the read tried once more on the fresh store.
    bool read(const char* what, const char* sql, std::initializer_list<std::string> params,
              const std::function<void(sqlite3_stmt*)>& row) {
        for (int attempt = 0; attempt < 2 && db; ++attempt) {
            const int rc = runRc(sql, params, row);
            if (rc == SQLITE_DONE) return true;
            sayOnce(what, std::string("can't read the ") + what + " of " + path + ": " + lastError);
            if (!isDamage(rc)) return false;
            recover(lastError);
        }
        return false;
    }

    // A change to the texts or the outbox, with what a failing set of an
    // integer gets: damage is moved aside, a file that turns writes down is
    // left as it is and the run plays on in memory with all it held; the
    // change is then made there.
    bool change(const char* what, const std::function<int()>& statement) {
        for (int attempt = 0; attempt < 2 && db; ++attempt) {
            const int rc = statement();
            if (rc == SQLITE_DONE) return true;
            const std::string why = lastError;
            if (isDamage(rc)) {
                sayOnce(what, std::string("can't write the ") + what + " of " + path + ": " + why);
                recover(why);
                continue;
            }
            if (memory || !refusesWrites(rc)) {
                sayOnce(what, std::string("can't write the ") + what + " of " + path + ": " + why);
                return false;
            }
            const std::string file = path;
            playOnInMemory(file, why, readOnly(file));
        }
        return false;
    }

    // A read or write that found the file damaged after it opened well.
    void recover(std::string why) {
        const std::string file = path;
        if (memory)
            openMemory(salvage(db));
        else
            replaceDamaged(file, why);
    }
};

Store::Store() : impl_(std::make_unique<Impl>()) {}
Store::~Store() { close(); }

Store& Store::instance() {
    static Store store;
    return store;
}

bool Store::open(const std::string& path) {
    close();
    impl_->said.clear();
    if (path.empty() || path == memoryName) {
        impl_->openMemory();
        return true;
    }
    return impl_->openFile(path);
}

void Store::close() { impl_->closeDb(); }

bool Store::isOpen() const { return impl_->db != nullptr; }
bool Store::inMemory() const { return impl_->memory; }
const std::string& Store::path() const { return impl_->path; }

int Store::getInteger(const std::string& key, int defaultValue) {
    if (!isOpen()) open(defaultPath());
    for (int attempt = 0; attempt < 2 && impl_->get; ++attempt) {
        auto* get = impl_->get;
        sqlite3_bind_text(get, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(get);
        int value = defaultValue;
        if (rc == SQLITE_ROW && sqlite3_column_type(get, 0) != SQLITE_NULL)
            value = clampToInt(sqlite3_column_int64(get, 0));
        const std::string why = sqlite3_errmsg(impl_->db);
        // Reset at once: an open read would hold back the WAL checkpoints.
        sqlite3_reset(get);
        sqlite3_clear_bindings(get);
        if (rc == SQLITE_ROW || rc == SQLITE_DONE) return value;
        say("can't read \"" + key + "\" from " + impl_->path + ": " + why);
        if (!isDamage(rc)) break;
        impl_->recover(why);
    }
    return defaultValue;
}

void Store::setInteger(const std::string& key, int value) {
    if (!isOpen()) open(defaultPath());
    for (int attempt = 0; attempt < 2 && impl_->set; ++attempt) {
        const int rc = impl_->write(key, value);
        if (rc == SQLITE_DONE) return;
        if (isDamage(rc)) {
            say("can't write \"" + key + "\" to " + impl_->path + ": " + impl_->lastError);
            impl_->recover(impl_->lastError);
            continue;
        }
        if (impl_->memory) {
            say("can't write \"" + key + "\" to " + impl_->path + ": " + impl_->lastError);
            return;
        }
        // A file that turns writes down (full, read-only, locked for good)
        // is left as it is; the run keeps this set and the ones after it.
        const std::string file = impl_->path;
        impl_->playOnInMemory(file, impl_->lastError, impl_->readOnly(file));
    }
}

std::string Store::getText(const std::string& key) {
    if (!isOpen()) open(defaultPath());
    std::string value;
    impl_->read("texts", "SELECT value FROM texts WHERE key = ?1", {key},
                [&](sqlite3_stmt* stmt) { value = columnText(stmt, 0); });
    return value;
}

void Store::setText(const std::string& key, const std::string& value) {
    if (!isOpen()) open(defaultPath());
    impl_->change("texts", [&] {
        return impl_->runRc(
            "INSERT INTO texts(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            {key, value});
    });
}

std::size_t Store::addToOutbox(const std::string& id, const std::string& body, OutboxLimits limits) {
    if (!isOpen()) open(defaultPath());
    Impl& impl = *impl_;
    if (!impl.change("outbox", [&] { return impl.runRc("INSERT OR IGNORE INTO outbox(id, body) VALUES(?1, ?2)", {id, body}); }))
        return 0;
    // The newest first: the first one past either limit and all older go.
    std::string cut;
    std::size_t count = 0, bytes = 0;
    impl.read("outbox", "SELECT seq, length(CAST(body AS BLOB)) FROM outbox ORDER BY seq DESC", {},
              [&](sqlite3_stmt* stmt) {
                  if (!cut.empty()) return;
                  bytes += static_cast<std::size_t>(sqlite3_column_int64(stmt, 1));
                  if (++count > 1 && (count > limits.count || bytes > limits.bytes)) cut = columnText(stmt, 0);
              });
    if (cut.empty()) return 0;
    std::size_t dropped = 0;
    if (impl.change("outbox", [&] { return impl.runRc("DELETE FROM outbox WHERE seq <= CAST(?1 AS INTEGER)", {cut}); }))
        dropped = static_cast<std::size_t>(sqlite3_changes(impl.db));
    return dropped;
}

std::vector<std::string> Store::outboxIds() {
    if (!isOpen()) open(defaultPath());
    std::vector<std::string> ids;
    impl_->read("outbox", "SELECT id FROM outbox ORDER BY seq", {},
                [&](sqlite3_stmt* stmt) { ids.push_back(columnText(stmt, 0)); });
    return ids;
}

std::optional<std::string> Store::outboxBody(const std::string& id) {
    if (!isOpen()) open(defaultPath());
    std::optional<std::string> body;
    impl_->read("outbox", "SELECT body FROM outbox WHERE id = ?1", {id},
                [&](sqlite3_stmt* stmt) { body = columnText(stmt, 0); });
    return body;
}

std::vector<Store::OutboxItem> Store::outbox() {
    if (!isOpen()) open(defaultPath());
    std::vector<OutboxItem> items;
    impl_->read("outbox", "SELECT id, body FROM outbox ORDER BY seq", {},
                [&](sqlite3_stmt* stmt) { items.push_back({columnText(stmt, 0), columnText(stmt, 1)}); });
    return items;
}

void Store::removeFromOutbox(const std::string& id) {
    if (!isOpen()) open(defaultPath());
    impl_->change("outbox", [&] { return impl_->runRc("DELETE FROM outbox WHERE id = ?1", {id}); });
}

void Store::setAsideFromOutbox(const std::string& id, const std::string& why) {
    if (!isOpen()) open(defaultPath());
    Impl& impl = *impl_;
    impl.change("outbox", [&] {
        return impl.runRc("INSERT INTO outbox_aside(id, body, why) SELECT id, body, ?2 FROM outbox WHERE id = ?1",
                          {id, why});
    });
    impl.change("outbox", [&] {
        return impl.runRc(("DELETE FROM outbox_aside WHERE seq NOT IN (SELECT seq FROM outbox_aside ORDER BY seq "
                           "DESC LIMIT " + std::to_string(kAsideKept) + ")").c_str(),
                          {});
    });
    removeFromOutbox(id);
}

std::size_t Store::outboxSetAside() const { return impl_->setAside; }

std::string Store::defaultPath() {
    const std::string& app = appInfo().name;
    if (app.empty()) {
        say("no application name to keep the store under; keeping it in memory");
        return "";
    }
    // Settled once for a run (its checks ask before its start opens the
    // store), and again only if the environment names other folders.
    static std::optional<std::pair<StoreFolder::Places, std::string>> settled;
    const StoreFolder::Places places = StoreFolder::placesOf(app);
    if (!settled || settled->first != places) settled.emplace(places, StoreFolder::settle(places));
    return settled->second;
}

}  // namespace engine
