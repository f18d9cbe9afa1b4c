#pragma once
// The leaderboards: every finished game goes, with its own recording,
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
// What became of each game of this run is kept for the score panel (its
// fate: sending, waiting for a connection, listed with the player's place on
// the board, or refused and why). A board is read for the period the player
// chose last on this device (today, this week, all time).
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

    // The finished game's own recording, asked for when a game has finished.
    void setRecordingSource(std::function<std::string()> source) { recording_ = std::move(source); }

    // A play field has stored its last score. The game is queued after the
    // step it finished in (afterStep), so that its recording holds that step.
    void gameFinished(int mode, int score, int startLevel = 1);
    void afterStep();
    // From the outer loop, with real time (seconds from any fixed start, and
    // the wall clock): hands answers on and sends what is due.
    void pump(double now, std::time_t wallClock);
    // The connection may be back (the page's `online`, the page shown
    // again): what waits goes out now rather than after its pause, unless
    // the service asked for a wait.
    void retryNow();

    // --- boards -------------------------------------------------------------
    enum class Period { Day, Week, All };
    static const char* periodQuery(Period period);  // "day", "week", "all"
    // The period the player chose last on this device (all time at first,
    // the one board there was before there were periods).
    static Period chosenPeriod();
    static void choosePeriod(Period period);

    // Offline: the device has no network; Unreachable: the service doesn't
    // answer; Busy: it asks for a wait; Refused: it (or the browser, or the
    // app) won't let this game in.
    enum class Status { NotSetUp, Loading, Shown, Offline, Unreachable, Busy, Refused };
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
        int retryIn = 0;             // Busy: whole seconds until the service takes reads again
    };
    // Asks the service for the mode's board of the period (a screen opening,
    // a tab chosen); it is the board shown until another is asked for.
    void requestBoard(int mode, Period period);
    // Reads the board shown again, keeping what it shows until the answer.
    void refreshBoard();
    BoardState board(int mode, Period period) const;
    // Forgets which board is shown (the panel closing).
    void boardClosed();
    // Changes whenever what board() says may have changed.
    std::uint64_t version() const { return version_; }
    // Called on every such change (the panel showing a board); one at a time.
    void setListener(const void* owner, std::function<void()> listener);
    void clearListener(const void* owner);

    // --- what became of this run's games -----------------------------------
    enum class Fate { None, Sending, Waiting, Listed, Refused };
    struct GameFate {
        Fate fate = Fate::None;
        int mode = 0;
        int startLevel = 1;
        long long rank = 0;          // Listed: the player's place on the board
        long long total = 0;         // Listed: of so many players; 0 until the board is read
        Period period = Period::All;  // Listed: the board that place is on
        std::string reason;          // Refused: the service's words
    };
    // The last game of the mode finished in this run; Fate::None when there
    // is none or no service is set up.
    GameFate lastGame(int mode) const;
    // The name the service gives the player, once it has said it ("" till then).
    std::string playerName() const;
    // Whether the player has been told their name on a board yet; telling marks it.
    bool nameTold() const;
    void markNameTold();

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
    void boardAnswered(int mode, Period period, const engine::HttpReply& reply);
    void readBoard(int mode, Period period);
    void setFate(const std::string& id, Fate fate);
    std::string stamp() const;
    void changed();

    std::string base_;
    std::string rules_;
    std::unique_ptr<engine::HttpClient> http_;
    std::function<std::string()> recording_;

    struct Finished {
        int mode;
        int score;
        int startLevel;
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

    std::map<std::pair<int, Period>, BoardState> boards_;
    std::optional<std::pair<int, Period>> shown_;  // the board on screen
    double busyUntil_ = 0;  // reads wait for the service until then
    bool postsWaitForService_ = false;  // the last 429 or 503 asked the outbox to wait
    std::map<std::string, GameFate> fates_;  // by game id
    std::map<int, std::string> lastOfMode_;  // "" while the game waits for its step to end
    std::optional<GameFate> finishing_;
    int boardReads_ = 0;  // under way
    std::uint64_t version_ = 0;
    const void* listenerOwner_ = nullptr;
    std::function<void()> listener_;
    int listed_ = 0;
    int refused_ = 0;
    std::string player_;
};
