#pragma once
// Listings that arrive together share one durable commit: while one commit
// syncs to disk, the games that come meanwhile wait for the next, which takes
// them all. A caller returns only once its game's commit is on disk.
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

#include "scores/Database.h"

namespace scores {

class GroupCommit {
public:
    explicit GroupCommit(Database& database);
    ~GroupCommit();  // commits what waits, then stops

    // Stores `game` (its seq set) with whatever else waits; true when listed,
    // false when a game of its id was listed already. Throws DatabaseLost.
    bool list(ListedGame& game);

private:
    struct Waiting {
        ListedGame* game;
        std::promise<bool> listed;
    };
    void run();

    Database& database_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Waiting*> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace scores
