#pragma once
#include <chrono>
#include <mutex>

#include <libpq-fe.h>

#include "scores/Database.h"

namespace scores {

class PostgresDatabase : public Database {
public:
    // How long one call may take, waiting for the connection included: a
    // frozen or unreachable server is a DatabaseLost (a 503) after this.
    static constexpr std::chrono::seconds kAnswerTime{3};
    // For the operator's bulk work and the boards' loading at start.
    static constexpr std::chrono::seconds kBulkTime{300};

    explicit PostgresDatabase(std::string url);
    ~PostgresDatabase() override;
    const char* kind() const override { return "postgresql"; }
    void migrate() override;
    std::optional<ListedGame> find(const std::string& game) override;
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
    class Result;
    class Hold;
    PGconn* connection();  // connects when it isn't; throws DatabaseLost
    Result query(const char* sql, std::initializer_list<std::string> params);
    void script(const char* sql);  // several statements, no parameters
    Result query(const char* sql, const std::vector<std::string>& params);
    [[noreturn]] void lost(const std::string& what);
    // Waits until the connection's socket is ready (to read, or to write
    // too) or the call's time is up (then the connection is dropped).
    void await(bool write);

    std::chrono::steady_clock::time_point deadline_;

    std::string url_;
    std::timed_mutex mutex_;
    PGconn* conn_ = nullptr;
};

}  // namespace scores
