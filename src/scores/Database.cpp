/*
 * Holds the numbered schema steps and picks the database class from the prefix of the URL.
 */
#include "scores/Database.h"

#include "scores/PostgresDatabase.h"
#include "scores/SqliteDatabase.h"

namespace scores {

// Each version carries the same step in both dialects. UNIQUE on game keeps one id from being
// stored twice, and the database itself hands out seq.
const std::vector<Database::Migration>& Database::migrations() {
    // Append only: a migration once shipped is never edited.
    static const std::vector<Migration> list = {
        {1,
         "CREATE TABLE games (seq INTEGER PRIMARY KEY AUTOINCREMENT, game TEXT NOT NULL UNIQUE, "
         "player TEXT NOT NULL, mode INTEGER NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL)",
         "CREATE TABLE games (seq BIGSERIAL PRIMARY KEY, game TEXT NOT NULL UNIQUE, "
         "player TEXT NOT NULL, mode INTEGER NOT NULL, score BIGINT NOT NULL, listed_at BIGINT NOT NULL)"},
    };
    return list;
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
