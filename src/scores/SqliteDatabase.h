/*
 * Keeps scores in a SQLite file behind the Database interface, so callers work through the base
 * class and needn't know which store they have. One object has one connection pointer, one mutex
 * and one cache of prepared statements. The connection comes from connection(), and a failure ends
 * in lost(), which never returns.
 */
#pragma once
#include <mutex>
#include <unordered_map>

#include <sqlite3.h>

#include "scores/Database.h"

namespace scores {

class SqliteDatabase : public Database {
public:
    explicit SqliteDatabase(std::string file);
    ~SqliteDatabase() override;
    const char* kind() const override { return "sqlite"; }
    void migrate() override;
    std::optional<ListedGame> find(const std::string& game) override;
    // The caller owns the result, a separate Database with a connection and mutex of its own.
    std::unique_ptr<Database> another() const override;
    std::vector<ListingOutcome> listAll(std::vector<Listing>& listings) override;
    std::vector<ListedGame> after(std::int64_t seq, int limit) override;
    std::int64_t bests(std::int64_t dayStart, std::int64_t weekStart,
                       const std::function<void(const BestGame&)>& each) override;
    void bestsOf(const std::string& player, std::int64_t dayStart, std::int64_t weekStart,
                 const std::function<void(const BestGame&)>& each) override;
    std::int64_t forgetBests(std::int64_t dayBefore, std::int64_t weekBefore) override;
    std::vector<KeptGame> exportAfter(std::int64_t seq, int limit) override;
    std::size_t importGames(const std::vector<KeptGame>& games) override;
    std::vector<ListedGame> gamesIn(const std::vector<std::int64_t>& seqs) override;
    std::vector<Change> changesAfter(std::int64_t seq, const std::vector<std::int64_t>& alsoSeqs) override;
    bool change(const std::string& what, const std::string& id) override;
    std::vector<std::string> removedPlayers() override;
    std::vector<ListedGame> top(int mode, int n) override;
    std::optional<std::string> keptRecord(const std::string& game) override;
    std::vector<Renamed> renamedAfter(std::int64_t seq, const std::vector<std::int64_t>& alsoSeqs) override;

protected:
    std::vector<std::string> namedAmong(const std::vector<std::string>& players) override;
    std::vector<std::string> claimNames(const std::vector<std::pair<std::string, std::string>>& rows,
                                        bool renamed) override;
    bool namesFilled() override;
    void markNamesFilled() override;
    std::vector<std::string> unnamedPlayers() override;

private:
    class Statement;
    sqlite3* connection();  // opens it when it isn't; throws DatabaseLost
    void close();
    [[noreturn]] void lost(const char* what);

    std::string file_;
    // Not recursive: a method that holds it must not call another that locks it.
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
    // The hash and comparison use the pointer, not the characters, so the same SQL at two
    // addresses makes two entries. Keys must be texts that stay put, such as literals. Statements
    // belong to the connection that prepared them and must be finalized before it closes.
    std::unordered_map<const char*, sqlite3_stmt*> prepared_;  // by the SQL's address
};

}  // namespace scores
