#pragma once
// Listings that arrive together share one durable commit: while one commit
// syncs to disk, the games that come meanwhile wait for the next, which takes
// them all. A caller hears of its game only once its commit is on disk.
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "scores/Database.h"

namespace scores {

class GroupCommit {
public:
    // `started` runs first on the committing thread (to keep it to the
    // replays' processors).
    explicit GroupCommit(Database& database, std::function<void()> started = {});
    ~GroupCommit();  // commits what waits, then stops

    // Once `listing` is committed with whatever else waits, `then` is called
    // on the committing thread with it (its game's seq set when listed) and
    // its outcome, or with why nothing was stored.
    using Then = std::function<void(const Listing& listing, const ListingOutcome& outcome, std::exception_ptr failed)>;
    void list(Listing listing, Then then);
    // A game alone, waiting: true when listed. Throws what the commit threw.
    bool list(ListedGame& game);

private:
    struct Waiting {
        Listing listing;
        Then then;
    };
    void run();

    Database& database_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Waiting> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace scores
