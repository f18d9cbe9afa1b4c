#pragma once
// The API's answers: listing a game after its replay, the boards, health;
// and the site's files beside them.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <boost/asio/thread_pool.hpp>

#include "scores/Board.h"
#include "scores/Database.h"
#include "scores/Metrics.h"
#include "scores/GroupCommit.h"
#include "scores/RateLimiter.h"
#include "scores/Replayer.h"
#include "scores/SeqCursor.h"
#include "scores/Site.h"

namespace scores {

struct Request {
    std::string method;
    std::string path;  // without the query
    std::string query;
    std::string body;
    std::string address;  // the client's, as a rate limit key
    std::string origin;
    std::string host;         // the Host header: the site's own origin is on it
    std::string contentType;
    std::string acceptEncoding;
    std::string ifNoneMatch;
};

struct Reply {
    unsigned status = 200;
    std::string body;
    std::string type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<SiteFile> file;  // a file of the site instead of `body`
    std::string reason;            // an error's reason code, if it has one
};

struct ServiceSettings {
    std::string rules;
    std::vector<std::string> origins;
    std::int64_t gamesPerMinute = 10;
    std::int64_t readsPerMinute = 120;
    int replayThreads = 2;
    // The processors the replays (their threads here and the game's workers)
    // run on, none of them the network threads'; empty: any.
    std::vector<int> replayCpus;
};

class ScoresService {
public:
    // A recorded play with fewer finger changes than this may well be two
    // players' own (an untouched game at one frame size is the same play for
    // everyone); with this many it is one person's, and listed once.
    static constexpr int kOwnPlayFingerChanges = 20;
    // How often a copy looks for the listing of the play's first sender,
    // 50 ms apart (2 s: a commit takes milliseconds).
    static constexpr int kCopyLooks = 40;

    // A game build the service replays with, and the rules id it plays.
    struct Build {
        std::string rules;
        Replayer replayer;
    };

    ScoresService(ServiceSettings settings, std::unique_ptr<Database> database, Replayer replayer,
                  std::optional<Site> site);  // loads the boards; throws DatabaseLost
    // Each game is replayed by the build of its rules id; settings.rules is
    // the first build's.
    ScoresService(ServiceSettings settings, std::unique_ptr<Database> database, std::vector<Build> builds,
                  std::optional<Site> site);
    ~ScoresService();

    // Answers `request` through `done`, at once or later from another thread.
    void handle(Request request, std::function<void(Reply)> done);
    // The answer of the metrics listener (--metrics): GET /metrics.
    Reply metricsReply(const Request& request) const;
    Metrics& metrics() { return metrics_; }
    // After an operator removed (or put back) a game of `player`, or the
    // player: the boards take the player's bests again from the database.
    void reloadPlayer(const std::string& player);  // throws DatabaseLost

private:
    Reply health() const;
    Reply board(const Request& request, std::string_view modeText);
    void listGame(Request request, std::function<void(Reply)> done);
    void keepToReplayCpus() const;
    // A refusal or a resend is answered at once (returned); a game to list
    // goes to the next commit, after which `done` (moved there) answers, so
    // that the replay thread goes on to the next replay meanwhile.
    std::optional<Reply> verifyAndList(const std::string& game, const std::string& player, int mode,
                                       std::int64_t score, const std::string& record, const Build& build,
                                       std::function<void(Reply)>& done);
    const Build* buildOf(const std::string& rules) const;
    // Lists it in the next commit, then answers through `done`.
    void commit(Listing listing, std::function<void(Reply)> done);
    // Its play is claimed by a game not listed (yet): waits for that one's
    // listing, off the committing thread.
    void awaitHolder(Listing listing, std::string holder, std::function<void(Reply)> done);
    Reply listedBefore(const ListedGame& game);  // its id was listed meanwhile
    Reply listed(const ListedGame& game, unsigned status) const;
    // 409: the recording is the play of `original`, listed before.
    Reply copied(const ListedGame& original) const;
    Reply file(const Request& request) const;
    void addCors(const Request& request, Reply& reply) const;
    bool allowedOrigin(const Request& request) const;  // no Origin, the site's own, or an --origin
    void load();     // the boards as the database keeps them, at start
    void refresh();  // takes in what other copies of the service listed, and the operator's changes
    bool removedPlayer(const std::string& player) const;
    // A player's board name: the one the database gave, when it isn't the
    // one the id makes.
    std::string nameOf(const std::string& player) const;
    void learnRenames();
    // The service's own trouble with replays ("" once a replay ran), which
    // health reports.
    void noteTrouble(const std::string& reason, const std::string& why);
    void maintain();

    Metrics metrics_;
    ServiceSettings settings_;
    std::unique_ptr<Database> database_;
    std::vector<Build> builds_;
    std::optional<Site> site_;
    Board board_;
    SeqCursor seen_;     // of the games
    SeqCursor changes_;  // of the operator's changes
    mutable std::mutex removedMutex_;
    std::unordered_set<std::string> removedPlayers_;
    std::mutex renamesMutex_;  // the renames' cursor, read by one at a time
    SeqCursor renames_;
    mutable std::mutex namesMutex_;  // the names given anew
    std::unordered_map<std::string, std::string> renamed_;
    // Each network thread keeps the entries' JSON of each mode, period and
    // top as of a board version and of these names (most reads differ only
    // in their `you`): its own, so that no two threads share a lock a read.
    std::atomic<std::uint64_t> namesVersion_{1};  // a new one when a player is renamed
    const std::uint64_t instance_;                // whose entries a thread keeps
    std::unique_ptr<Database> committing_;  // the commits' own connection, if any
    std::unique_ptr<GroupCommit> commits_;
    RateLimiter gameLimit_;
    RateLimiter readLimit_;
    boost::asio::thread_pool pool_;
    std::atomic<int> pending_{0};

    mutable std::mutex troubleMutex_;
    mutable std::string troubleReason_;
    mutable std::string trouble_;

    std::mutex maintainMutex_;
    std::condition_variable maintainWake_;
    bool stopping_ = false;
    std::thread maintainer_;
};

// An ISO 8601 UTC time ("2026-12-24T20:13:19Z") of milliseconds since 1970.
std::string isoTime(std::int64_t millis);
// The milliseconds since 1970 of such a time (a fraction of a second allowed),
// or nothing.
std::optional<std::int64_t> parseIsoTime(std::string_view text);
// A JSON error reply: {"error": sentence}, and "reason" (a stable code) when
// one is given.
Reply errorReply(unsigned status, const std::string& sentence, const std::string& reason = "");

}  // namespace scores
