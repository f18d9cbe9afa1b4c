#include "scores/Database.h"

#include "scores/PostgresDatabase.h"
#include "scores/SqliteDatabase.h"

namespace scores {

const std::vector<Database::Migration>& Database::migrations() {
    // Append only: a migration once shipped is never edited.
    static const std::vector<Migration> list = {
        {1,
         "CREATE TABLE games (seq INTEGER PRIMARY KEY AUTOINCREMENT, game TEXT NOT NULL UNIQUE, "
         "player TEXT NOT NULL, mode INTEGER NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL)",
         "CREATE TABLE games (seq BIGSERIAL PRIMARY KEY, game TEXT NOT NULL UNIQUE, "
         "player TEXT NOT NULL, mode INTEGER NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL)"},
        // An operator's removals: a removed game stays in the table (its id
        // is still taken), only no longer listed.
        {2, "ALTER TABLE games ADD COLUMN removed_at BIGINT", "ALTER TABLE games ADD COLUMN removed_at BIGINT"},
        {3, "CREATE TABLE removed_players (player TEXT PRIMARY KEY, removed_at BIGINT NOT NULL)",
         "CREATE TABLE removed_players (player TEXT PRIMARY KEY, removed_at BIGINT NOT NULL)"},
        {4, "CREATE INDEX games_player ON games (player)", "CREATE INDEX games_player ON games (player)"},
        // What listed games' recordings the service keeps, to be watched again.
        {5, "CREATE TABLE kept_records (game TEXT PRIMARY KEY, record TEXT NOT NULL)",
         "CREATE TABLE kept_records (game TEXT PRIMARY KEY, record TEXT NOT NULL)"},
        // Every operator's change, in order: each copy of the service follows it.
        {6,
         "CREATE TABLE changes (seq INTEGER PRIMARY KEY AUTOINCREMENT, what TEXT NOT NULL, id TEXT NOT NULL, "
         "at BIGINT NOT NULL)",
         "CREATE TABLE changes (seq BIGSERIAL PRIMARY KEY, what TEXT NOT NULL, id TEXT NOT NULL, at BIGINT NOT NULL)"},
    };
    return list;
}

std::unique_ptr<Database> Database::open(const std::string& url) {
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
