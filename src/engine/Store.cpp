#include "engine/Store.h"

#include <SDL.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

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
#include <utility>
#include <vector>

#include "engine/AppInfo.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr const char* memoryName = ":memory:";
// The one shape of the store table, and its text as SQLite keeps it.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS store(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";
constexpr const char* kTableSql = "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL)";

// Beside the store table: text values, and the outbox in the order added.
constexpr const char* kCreateOtherTables =
    "CREATE TABLE IF NOT EXISTS texts(key TEXT PRIMARY KEY, value TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS outbox(seq INTEGER PRIMARY KEY AUTOINCREMENT, id TEXT NOT NULL UNIQUE, "
    "body TEXT NOT NULL)";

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

using Rows = std::vector<std::pair<std::string, sqlite3_int64>>;

// Whatever rows of a damaged store can still be read, so that a fresh store
// starts with the progress the player had.
std::optional<Rows> trySalvage(sqlite3* db) {
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM store", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::nullopt;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!key || sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;
        rows.emplace_back(std::string(key, sqlite3_column_bytes(stmt, 0)), sqlite3_column_int64(stmt, 1));
    }
    sqlite3_finalize(stmt);
    return rows;
}

Rows salvage(sqlite3* db) { return trySalvage(db).value_or(Rows{}); }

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
        if (auto r = exec(kCreateOtherTables, why); r != Result::Ok) return r;
        // A store table of another shape, or one with triggers or indexes of
        // its own, may take our reads and turn our writes down: not one we
        // can use without changing someone's data, so it counts as damage.
        if (std::string shape = otherShape(); !shape.empty()) {
            why = "its store table has another shape: " + shape;
            return Result::Damaged;
        }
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

    // "" when the store table is exactly the game's, else what differs.
    std::string otherShape() {
        struct Column {
            const char* name;
            const char* type;
            int notNull;
            int primaryKey;
        };
        static const Column expected[] = {{"key", "TEXT", 0, 1}, {"value", "INTEGER", 1, 0}};
        std::string differs;
        sqlite3_stmt* stmt = nullptr;
        std::size_t n = 0;
        if (sqlite3_prepare_v2(db, "SELECT name, type, \"notnull\", pk FROM pragma_table_info('store')", -1,
                               &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return std::string("can't read its columns: ") + sqlite3_errmsg(db);
        }
        while (differs.empty() && sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            const std::string column = name ? name : "";
            if (n >= std::size(expected)) {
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
        if (differs.empty() && n != std::size(expected)) differs = std::to_string(n) + " columns";
        if (!differs.empty()) return differs;

        // Constraints (CHECK, COLLATE, WITHOUT ROWID) show only in its text.
        if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'store'", -1,
                               &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (!sql || squeezed(sql) != squeezed(kTableSql)) differs = std::string("it is ") + (sql ? sql : "");
        }
        sqlite3_finalize(stmt);
        if (!differs.empty()) return differs;

        // Its own primary key index is the one thing allowed beside it.
        if (sqlite3_prepare_v2(db,
                               "SELECT type, name FROM sqlite_master WHERE tbl_name = 'store' COLLATE NOCASE "
                               "AND NOT (type = 'table' AND name = 'store') "
                               "AND NOT (type = 'index' AND name = 'sqlite_autoindex_store_1') LIMIT 1",
                               -1, &stmt, nullptr) != SQLITE_OK) {
            sqlite3_finalize(stmt);
            return std::string("can't read its schema: ") + sqlite3_errmsg(db);
        }
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            differs = std::string(type && type[0] == 'i' ? "an " : "a ") + (type ? type : "thing") + " " +
                      (name ? name : "") + " on it";
        }
        sqlite3_finalize(stmt);
        return differs;
    }

    void openMemory(const Rows& rows = {}) {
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
        restore(rows);
    }

    void restore(const Rows& rows) {
        for (const auto& [key, value] : rows) write(key, value);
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
    // another user): the player still sees what it holds, the game plays on
    // with it in memory, and the file stays exactly as it is.
    void playOnInMemory(const std::string& file, const std::string& why, const Rows& rows) {
        say("can't write to " + file + " (" + why + "); playing on in memory with the " +
            std::to_string(rows.size()) + " keys read from it; progress won't be saved this run");
        openMemory(rows);
    }

    // What a file holds, read without writing to it: through the connection
    // that failed, then a read-only one. A WAL file in a folder that can't be
    // written can't get its -shm, so then a copy of the file and its -wal
    // is read in the temporary folder; failing that, the main file alone.
    Rows readOnly(const std::string& file) {
        if (db) {
            std::optional<Rows> rows = trySalvage(db);
            if (rows) return *rows;
        }
        closeDb();
        if (auto rows = readUri("file:" + uriPath(file) + "?mode=ro")) return *rows;
        if (auto rows = readCopy(file)) return *rows;
        if (auto rows = readUri("file:" + uriPath(file) + "?immutable=1")) return *rows;
        return {};
    }

    static std::optional<Rows> readUri(const std::string& uri) {
        sqlite3* reader = nullptr;
        std::optional<Rows> rows;
        if (sqlite3_open_v2(uri.c_str(), &reader, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK)
            rows = trySalvage(reader);
        sqlite3_close(reader);
        return rows;
    }

    static std::optional<Rows> readCopy(const std::string& file) {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "store-copy-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return std::nullopt;
        const fs::path folder = pattern;
        const fs::path copy = folder / "store.sqlite3";
        std::optional<Rows> rows;
        if (fs::copy_file(file, copy, ec)) {
            if (exists(file + "-wal")) fs::copy_file(file + "-wal", copy.string() + "-wal", ec);
            sqlite3* reader = nullptr;
            if (!ec && sqlite3_open_v2(copy.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
                rows = trySalvage(reader);
            sqlite3_close(reader);
        }
        fs::remove_all(folder, ec);
        return rows;
    }

    // The file at `file` (open or not) is damaged: keep what can be read,
    // move it aside and start a fresh store at the same path.
    bool replaceDamaged(const std::string& file, const std::string& why) {
        const Rows rows = db ? salvage(db) : Rows{};
        // Closing the last connection would checkpoint and delete the -wal,
        // and the -wal may hold the only copy of the player's recent sets.
        if (db) sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        closeDb();
        const std::string where = moveAside(file);
        if (where.empty()) {
            say(file + " is damaged (" + why + "); keeping the store in memory for this run");
            openMemory(rows);
            return false;
        }
        std::string freshWhy;
        if (tryOpen(file, freshWhy) != Result::Ok) {
            say(file + " is damaged (" + why + "); " + where + "; can't start a fresh one (" + freshWhy +
                "), keeping the store in memory for this run");
            openMemory(rows);
            return false;
        }
        restore(rows);
        std::string kept = rows.empty() ? "" : ", " + std::to_string(rows.size()) + " keys kept";
        say(file + " is damaged (" + why + "); " + where + "; started a fresh store" + kept);
        return true;
    }

    // One statement with text parameters, each row's columns handed to
    // `row`; false (said once per call) when it failed.
    bool run(const char* sql, std::initializer_list<std::string> params,
             const std::function<void(sqlite3_stmt*)>& row = {}) {
        if (!db) return false;
        sqlite3_stmt* stmt = nullptr;
        int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        int n = 1;
        for (const std::string& p : params)
            if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, n++, p.data(), static_cast<int>(p.size()), SQLITE_TRANSIENT);
        while (rc == SQLITE_OK || rc == SQLITE_ROW) {
            rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW && row) row(stmt);
        }
        sqlite3_finalize(stmt);
        if (rc == SQLITE_DONE) return true;
        say(std::string("can't use the ") + (std::strstr(sql, "outbox") ? "outbox" : "texts") + " of " + path +
            ": " + sqlite3_errmsg(db));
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

namespace {

std::string columnText(sqlite3_stmt* stmt, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : "";
}

}  // namespace

std::string Store::getText(const std::string& key) {
    if (!isOpen()) open(defaultPath());
    std::string value;
    impl_->run("SELECT value FROM texts WHERE key = ?1", {key},
               [&](sqlite3_stmt* stmt) { value = columnText(stmt, 0); });
    return value;
}

void Store::setText(const std::string& key, const std::string& value) {
    if (!isOpen()) open(defaultPath());
    impl_->run("INSERT INTO texts(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
               {key, value});
}

void Store::addToOutbox(const std::string& id, const std::string& body, std::size_t keep) {
    if (!isOpen()) open(defaultPath());
    if (!impl_->run("INSERT OR IGNORE INTO outbox(id, body) VALUES(?1, ?2)", {id, body})) return;
    impl_->run("DELETE FROM outbox WHERE seq NOT IN (SELECT seq FROM outbox ORDER BY seq DESC LIMIT ?1)",
               {std::to_string(keep)});
}

std::vector<Store::OutboxItem> Store::outbox() {
    if (!isOpen()) open(defaultPath());
    std::vector<OutboxItem> items;
    impl_->run("SELECT id, body FROM outbox ORDER BY seq", {},
               [&](sqlite3_stmt* stmt) { items.push_back({columnText(stmt, 0), columnText(stmt, 1)}); });
    return items;
}

void Store::removeFromOutbox(const std::string& id) {
    if (!isOpen()) open(defaultPath());
    impl_->run("DELETE FROM outbox WHERE id = ?1", {id});
}

std::string Store::defaultPath() {
    const std::string& app = appInfo().name;
    if (app.empty()) {
        say("no application name to keep the store under; keeping it in memory");
        return "";
    }
    char* folder = SDL_GetPrefPath("", app.c_str());
    if (!folder) {
        say(std::string("no folder for the store (") + SDL_GetError() + "); keeping it in memory");
        return "";
    }
    std::string path = std::string(folder) + "store.sqlite3";
    SDL_free(folder);
    return path;
}

}  // namespace engine
