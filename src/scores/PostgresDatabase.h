#pragma once
#include <mutex>

#include <libpq-fe.h>

#include "scores/Database.h"

namespace scores {

class PostgresDatabase : public Database {
public:
    explicit PostgresDatabase(std::string url);
    ~PostgresDatabase() override;
    const char* kind() const override { return "postgresql"; }
    void migrate() override;
    std::optional<ListedGame> find(const std::string& game) override;
    std::vector<bool> insertAll(std::vector<ListedGame>& games) override;
    std::vector<ListedGame> after(std::int64_t seq, int limit) override;
    std::int64_t bests(std::int64_t dayStart, std::int64_t weekStart,
                       const std::function<void(const BestGame&)>& each) override;
    void bestsOf(const std::string& player, std::int64_t dayStart, std::int64_t weekStart,
                 const std::function<void(const BestGame&)>& each) override;
    void forgetBests(std::int64_t dayBefore, std::int64_t weekBefore) override;
    std::vector<KeptGame> exportAfter(std::int64_t seq, int limit) override;
    std::size_t importGames(const std::vector<KeptGame>& games) override;

private:
    class Result;
    PGconn* connection();  // connects when it isn't; throws DatabaseLost
    Result query(const char* sql, std::initializer_list<std::string> params);
    void script(const char* sql);  // several statements, no parameters
    Result query(const char* sql, const std::vector<std::string>& params);
    [[noreturn]] void lost(const std::string& what);

    std::string url_;
    std::mutex mutex_;
    PGconn* conn_ = nullptr;
};

}  // namespace scores
