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
#include <utility>
#include <vector>

#include "engine/AppInfo.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr const char* memoryName = ":memory:";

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

using Rows = std::vector<std::pair<std::string, sqlite3_int64>>;

// Whatever rows of a damaged store can still be read, so that a fresh store
// starts with the progress the player had.
Rows salvage(sqlite3* db) {
    Rows rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT key, value FROM store", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return rows;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        if (!key || sqlite3_column_type(stmt, 1) == SQLITE_NULL) continue;
        rows.emplace_back(std::string(key, sqlite3_column_bytes(stmt, 0)), sqlite3_column_int64(stmt, 1));
    }
    sqlite3_finalize(stmt);
    return rows;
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
        if (auto r = exec("CREATE TABLE IF NOT EXISTS store(key TEXT PRIMARY KEY, value INTEGER NOT NULL)",
                          why);
            r != Result::Ok)
            return r;
        int rc = sqlite3_prepare_v2(db, "SELECT value FROM store WHERE key = ?1", -1, &get, nullptr);
        if (rc == SQLITE_OK)
            rc = sqlite3_prepare_v2(db,
                                    "INSERT INTO store(key, value) VALUES(?1, ?2) "
                                    "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                                    -1, &set, nullptr);
        if (rc == SQLITE_OK) return Result::Ok;
        why = std::string("its store table has another shape: ") + sqlite3_errmsg(db);
        // A store table of another shape is not one we can use without
        // changing someone's data: treat it like a damaged file.
        return (rc & 0xff) == SQLITE_ERROR ? Result::Damaged : classify(rc, why);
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
        std::string why;
        auto result = tryOpen(file, why);
        if (result == Result::Ok) return true;
        if (result == Result::Damaged) return replaceDamaged(file, why);
        const Rows rows = db ? salvage(db) : Rows{};
        say("can't use " + file + " (" + why + "); keeping the store in memory for this run");
        openMemory(rows);
        return false;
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
        say("can't write \"" + key + "\" to " + impl_->path + ": " + impl_->lastError);
        if (!isDamage(rc)) return;
        impl_->recover(impl_->lastError);
    }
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
