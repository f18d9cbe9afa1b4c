#pragma once
// The leaderboards: every finished game goes, with the session's recording,
// into an outbox kept with the store and from there to the scores service,
// which replays it and lists it; the boards of the three modes are read from
// the service and the last one of each mode is kept for when it can't be
// reached.
//
// Sending never loses a game and never lists one twice: a game is sent under
// an id of its own, made when it is queued and kept with it, so a resend
// after a lost answer is the same game to the service; the outbox keeps the
// newest 50, and no more than kKeepBytes of them (in a browser the outbox
// shares a few megabytes with the player's bests). An answer that ends the
// game's trip takes it out: listed (201, or 200 for one listed before), a
// copy or already listed (409), or refused for good (422, or a request the
// service can't read: 400, 413). 429, and 503 with Retry-After (the service
// can't replay now), wait as long as the service says; anything else (no
// connection, other 5xx) tries the next game, and once each has been tried,
// all again after a pause that doubles up to five minutes. An item that can
// never be sent (not a game of ours: damaged, or empty) is set aside and
// counted, not tried for ever.
//
// Who the player is: a random id made with the first game queued and kept
// in the store; the name shown for it comes from the service. Nothing else
// about the player is sent or kept.
//
// Everything runs on the game thread; the requests themselves are an
// HttpClient's, which never blocks. The outbox's ids are read from the store
// when a round of sending starts and when a game is queued; each send reads
// one game's body, so an answer costs the same with 50 games waiting as
// with one.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/HttpClient.h"

class Leaderboard {
public:
    static constexpr std::size_t kKeep = 50;
    static constexpr std::size_t kKeepBytes = 1u << 20;
    static constexpr int kTop = 10;

    static Leaderboard& instance();

    // Where the service is (its base URL, "http://host:port"), how to reach
    // it, and the rules id the games are played under. An empty URL or no
    // client: no service, nothing is queued or sent.
    void connect(const std::string& baseUrl, std::unique_ptr<engine::HttpClient> http, std::string rules);
    void disconnect();
    bool isSetUp() const { return http_ != nullptr; }
    const std::string& baseUrl() const { return base_; }

    // The session's recording so far, asked for when a game has finished.
    void setRecordingSource(std::function<std::string()> source) { recording_ = std::move(source); }

    // A play field has stored its last score. The game is queued after the
    // step it finished in (afterStep), so that its recording holds that step.
    void gameFinished(int mode, int score);
    void afterStep();
    // From the outer loop, with real time (seconds from any fixed start, and
    // the wall clock): hands answers on and sends what is due.
    void pump(double now, std::time_t wallClock);

    // --- boards -------------------------------------------------------------
    enum class Status { NotSetUp, Loading, Shown, Offline };
    struct Row {
        long long rank = 0;
        std::string name;
        long long score = 0;
    };
    struct Board {
        int mode = 0;
        long long total = 0;
        std::vector<Row> entries;
        std::optional<Row> you;
        std::string asOf;  // when it was read, local time "YYYY-MM-DD HH:MM"
    };
    struct BoardState {
        Status status = Status::NotSetUp;
        std::optional<Board> board;  // the one read now, or the one kept
    };
    // Asks the service for the mode's board (a screen opening).
    void requestBoard(int mode);
    BoardState board(int mode) const;
    // Changes whenever what board() says may have changed.
    std::uint64_t version() const { return version_; }
    // Called on every such change (the panel showing a board); one at a time.
    void setListener(const void* owner, std::function<void()> listener);
    void clearListener(const void* owner);

    // --- for snapshots, scripts and tests ----------------------------------
    std::size_t queued() const;
    // Whether every game queued now has been tried once since `mark`, or
    // none is left; and no board read is under way.
    struct Mark {
        std::map<std::string, int> tries;
    };
    Mark mark() const;
    bool settledSince(const Mark& mark) const;
    int listed() const { return listed_; }
    int refused() const { return refused_; }
    // Items taken out of the outbox because they could never be sent.
    int setAside() const;
    const std::string& playerId();
    // "1st", "2nd", "57th".
    static std::string ordinal(long long n);
    // Parses a board as the service sends it; nullopt when it isn't one.
    static std::optional<Board> parseBoard(int mode, const std::string& json);

private:
    Leaderboard() = default;
    void sendNext(double now);
    const std::vector<std::string>& queue() const;
    void readQueue() const;
    void forget(const std::string& id);
    void answered(const std::string& id, const engine::HttpReply& reply, double now);
    void boardAnswered(int mode, const engine::HttpReply& reply);
    std::string stamp() const;
    void changed();

    std::string base_;
    std::string rules_;
    std::unique_ptr<engine::HttpClient> http_;
    std::function<std::string()> recording_;

    struct Finished {
        int mode;
        int score;
    };
    std::optional<Finished> finished_;

    bool posting_ = false;
    double now_ = 0;
    std::time_t wallClock_ = 0;
    double nextTry_ = 0;
    double pause_ = 1;                 // seconds before the next round after a failed one
    std::vector<std::string> triedThisRound_;
    bool inRound_ = false;              // a round of sending has begun
    mutable std::vector<std::string> queue_;  // the outbox's ids, oldest first
    mutable bool queueRead_ = false;
    int setAside_ = 0;
    std::map<std::string, int> tries_;  // answers (or failures) per game this run

    std::map<int, BoardState> boards_;
    int boardReads_ = 0;  // under way
    std::uint64_t version_ = 0;
    const void* listenerOwner_ = nullptr;
    std::function<void()> listener_;
    int listed_ = 0;
    int refused_ = 0;
    std::string player_;
};
