// Sending finished games and reading boards, against a service played by the
// test: what goes out, what each answer does to the outbox, and what the
// panel is told; and the store's outbox and texts on disk.
#include "app/Leaderboard.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/HttpClient.h"
#include "engine/Json.h"
#include "engine/Store.h"
#include "screens/GameOverPanel.h"
#include "screens/LeaderboardPanel.h"
#include "support/PixelShot.h"

namespace {

using engine::HttpReply;
using engine::Store;

// Requests wait until the test answers them: the games sent in one line,
// the boards read in another.
class FakeService : public engine::HttpClient {
public:
    struct Request {
        std::string url;
        std::string body;
        Done done;
    };
    std::deque<Request>* requests;
    std::deque<Request>* reads;
    FakeService(std::deque<Request>& r, std::deque<Request>& b) : requests(&r), reads(&b) {}
    void send(const std::string& url, const std::string& body, Done done) override {
        (body.empty() ? reads : requests)->push_back({url, body, std::move(done)});
    }
    void poll() override {}
    int pending() const override { return static_cast<int>(requests->size() + reads->size()); }
};

class LeaderboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        requests.clear();
        reads.clear();
        Store::instance().open(":memory:");
        board().connect("http://scores.test/", std::make_unique<FakeService>(requests, reads), "abc123def456");
        board().setRecordingSource([this] { return recording; });
    }
    void TearDown() override {
        board().disconnect();
        Store::instance().open(":memory:");
    }
    static Leaderboard& board() { return Leaderboard::instance(); }

    // A game ends and its step is over; then the outer loop's turn.
    void finish(int mode, int score) {
        board().gameFinished(mode, score);
        board().afterStep();
        pump();
    }
    void pump() { board().pump(now, 1767225600); }
    // Answers the oldest game sent (or board read); the game's id (or the board's URL).
    std::string answer(int status, const std::string& body = "{}", double retryAfter = -1,
                       HttpReply::NoAnswer why = HttpReply::NoAnswer::Unreachable) {
        return answerFrom(requests, status, body, retryAfter, why);
    }
    std::string answerRead(int status, const std::string& body = "{}", double retryAfter = -1,
                           HttpReply::NoAnswer why = HttpReply::NoAnswer::Unreachable) {
        return answerFrom(reads, status, body, retryAfter, why);
    }
    std::string answerFrom(std::deque<FakeService::Request>& line, int status, const std::string& body,
                           double retryAfter, HttpReply::NoAnswer why) {
        EXPECT_FALSE(line.empty());
        if (line.empty()) return "";
        FakeService::Request r = std::move(line.front());
        line.pop_front();
        HttpReply reply;
        reply.status = status;
        reply.body = body;
        reply.retryAfter = retryAfter;
        reply.noAnswer = why;
        r.done(reply);
        return r.body.empty() ? r.url : engine::Json::parse(r.body).value_or(engine::Json())["game"].text();
    }
    std::vector<std::string> outboxIds() {
        std::vector<std::string> ids;
        for (const auto& item : Store::instance().outbox()) ids.push_back(item.id);
        return ids;
    }

    std::deque<FakeService::Request> requests;
    std::deque<FakeService::Request> reads;
    std::string recording = "# a recorded game\nframes 10\n";
    double now = 1000;
};

TEST_F(LeaderboardTest, AFinishedGameGoesOutWhole) {
    recording = "# rec\ndown 0 1 2\nframes 5\n";
    finish(2, 17);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "http://scores.test/api/v1/games");
    const auto body = engine::Json::parse(requests[0].body);
    ASSERT_TRUE(body);
    EXPECT_EQ((*body)["mode"].number(), 2);
    EXPECT_EQ((*body)["score"].number(), 17);
    EXPECT_EQ((*body)["rules"].text(), "abc123def456");
    EXPECT_EQ((*body)["record"].text(), recording);
    // The player's id is made once and kept; the game's is its own.
    const std::string player = (*body)["player"].text();
    EXPECT_EQ(player.size(), 36u);
    EXPECT_EQ(Store::instance().getText("scores_player"), player);
    EXPECT_NE((*body)["game"].text(), player);
    EXPECT_EQ(board().queued(), 1u);
    answer(201, R"({"game": "x", "mode": 2, "score": 17, "rank": 1, "name": "Brave Lemur 42"})");
    EXPECT_EQ(board().queued(), 0u);
    EXPECT_EQ(board().listed(), 1);

    finish(3, 2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(engine::Json::parse(requests[0].body).value()["player"].text(), player);
}

// Each answer's effect on the outbox: listed, copied and refused games leave
// it (only a game the service judged false, or a request it can't read, is
// refused); every other answer keeps it for another try, and a resend is the
// same game.
TEST_F(LeaderboardTest, AnswersAndTheOutbox) {
    const struct {
        int status;
        bool leaves;
        int listed, refused;
        double retryAfter = -1;
        std::string reason = "";
    } cases[] = {{201, true, 1, 0},  {200, true, 1, 0},  {409, true, 0, 0},        {422, true, 0, 1},
                 {400, true, 0, 1},  {413, true, 0, 1},  {500, false, 0, 0},       {503, false, 0, 0},
                 {503, false, 0, 0, 30}, {404, false, 0, 0}, {405, false, 0, 0},   {0, false, 0, 0},
                 // Taken off by the service's operator; any other 403 is the connection's.
                 {403, true, 0, 1, -1, "removed-player"}, {403, true, 0, 1, -1, "removed-game"},
                 {403, false, 0, 0}, {403, false, 0, 0, -1, "copy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.reason << " retry after " << c.retryAfter);
        TearDown();
        SetUp();
        finish(1, 5);
        const std::string body = requests.at(0).body;
        answer(c.status, R"({"error": "the replay scores 3", "reason": ")" + c.reason + "\"}", c.retryAfter);
        EXPECT_EQ(board().queued(), c.leaves ? 0u : 1u);
        EXPECT_EQ(board().listed(), c.listed);
        EXPECT_EQ(board().refused(), c.refused);
        if (c.leaves) continue;
        // Tried again later under the same id: a second listing is impossible.
        now += 301;
        pump();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].body, body);
    }
}

// The service can't replay just now (503) and says when it can: no game is
// tried before then, none is dropped, and each counts as tried for wait-sent.
TEST_F(LeaderboardTest, UnavailableWithRetryAfterHoldsEveryGameThatLong) {
    finish(2, 1);
    finish(2, 2);
    finish(2, 3);
    ASSERT_EQ(requests.size(), 1u);
    const auto mark = board().mark();
    answer(503, R"({"error": "can't replay just now"})", 40);
    EXPECT_TRUE(board().settledSince(mark));
    for (int i = 0; i < 79; ++i) {
        now += 0.5;
        pump();
    }
    EXPECT_TRUE(requests.empty());
    now += 0.5;
    pump();
    ASSERT_EQ(requests.size(), 1u);
    answer(201);
    answer(201);
    answer(201);
    EXPECT_EQ(board().queued(), 0u);
    EXPECT_EQ(board().listed(), 3);
}

// Items that no answer could ever end (damaged, empty, under another id) are
// set aside once and counted; the games beside them go out.
TEST_F(LeaderboardTest, ItemsThatCantBeSentAreSetAsideAndCounted) {
    Store& store = Store::instance();
    store.addToOutbox("empty", "", {});
    store.addToOutbox("cut", "{\"game\": \"cut\", \"rec", {});
    store.addToOutbox("list", "[1, 2]", {});
    store.addToOutbox("other", "{\"game\": \"someone-else\"}", {});
    finish(2, 7);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].body.empty());
    EXPECT_EQ(board().setAside(), 4);
    EXPECT_EQ(board().queued(), 1u);
    answer(201);
    EXPECT_EQ(board().queued(), 0u);
    for (int round = 0; round < 3; ++round) {
        now += 301;
        pump();
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(board().setAside(), 4);
    EXPECT_TRUE(store.outboxIds().empty());
}

// Sending takes one game's body per request: a round over 50 big games costs
// about 50 rounds over one, not 50 times that (every answer used to read the
// whole outbox again, on the game thread).
TEST_F(LeaderboardTest, AnAnswerReadsOneGameNotTheWholeOutbox) {
    recording = "# a long game\n" + std::string(20000, 'x') + "\n";  // 50 fit in the outbox
    const std::filesystem::path folder = testing_support::scratchFolder("outbox-reads");
    auto round = [&](int games) {
        TearDown();
        SetUp();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        Store::instance().open((folder / "store.sqlite3").string());
        for (int i = 0; i < games; ++i) {
            board().gameFinished(2, i);
            board().afterStep();
        }
        pump();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < games; ++i) answer(500);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    double one = 0;
    for (int i = 0; i < 50; ++i) one += round(1);
    const double fifty = round(50);
    EXPECT_LT(fifty, 5 * one) << "50 answers with 50 queued: " << fifty << " s; 50 with one: " << one << " s";
}

TEST_F(LeaderboardTest, TooManyRequestsWaitsAsLongAsTold) {
    finish(2, 4);
    answer(429, "{}", 20);
    now += 19;
    pump();
    EXPECT_TRUE(requests.empty());
    now += 1;
    pump();
    EXPECT_EQ(requests.size(), 1u);
}

// With no connection every game counts as tried and the pauses grow; a game
// finished meanwhile is tried at once.
TEST_F(LeaderboardTest, NoConnectionPausesLongerEachRound) {
    finish(2, 1);
    finish(2, 2);  // waits behind the first
    ASSERT_EQ(requests.size(), 1u);
    const auto mark = board().mark();
    answer(0);
    EXPECT_TRUE(board().settledSince(mark));
    EXPECT_EQ(board().queued(), 2u);
    std::vector<double> pauses;
    for (int round = 0; round < 4; ++round) {
        double waited = 0;
        while (requests.empty() && waited < 1000) {
            now += 0.5;
            waited += 0.5;
            pump();
        }
        pauses.push_back(waited);
        answer(0);
    }
    EXPECT_EQ(pauses, (std::vector<double>{1, 2, 4, 8}));
    finish(2, 3);
    EXPECT_EQ(requests.size(), 1u);
    answer(201);
    answer(201);
    answer(201);
    EXPECT_EQ(board().queued(), 0u);
}

// The outbox keeps the newest games by count and by bytes; the newest is
// kept even when it alone is over the bytes.
TEST_F(LeaderboardTest, TheOutboxKeepsTheNewestFiftyWithinItsBytes) {
    const struct {
        std::size_t recordBytes;
        int games;
        std::size_t kept;
    } cases[] = {{100, 53, Leaderboard::kKeep},
                 {Leaderboard::kKeepBytes / 10, 25, 9},
                 {Leaderboard::kKeepBytes * 2, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordBytes);
        TearDown();
        SetUp();
        recording = "#" + std::string(c.recordBytes, 'r');
        for (int i = 0; i < c.games; ++i) {
            board().gameFinished(1, i);
            board().afterStep();
        }
        const auto items = Store::instance().outbox();
        ASSERT_EQ(items.size(), c.kept);
        EXPECT_EQ(board().queued(), c.kept);
        EXPECT_EQ(engine::Json::parse(items.front().body).value()["score"].number(), c.games - c.kept);
        EXPECT_EQ(engine::Json::parse(items.back().body).value()["score"].number(), c.games - 1);
    }
}

TEST_F(LeaderboardTest, BoardsAreReadKeptAndShownWhenOffline) {
    finish(2, 9);  // the player gets an id
    answer(201);
    reads.clear();  // where the player stands after the game
    board().requestBoard(2, Leaderboard::Period::All);
    ASSERT_EQ(reads.size(), 1u);
    EXPECT_EQ(reads[0].url.rfind("http://scores.test/api/v1/boards/2?top=10&player=", 0), 0u);
    EXPECT_EQ(board().board(2, Leaderboard::Period::All).status, Leaderboard::Status::Loading);
    answerRead(200, R"({"mode": 2, "total": 57, "entries": [{"rank": 1, "name": "Quiet Otter 7", "score": 80, "at": "x"},
                   {"rank": 2, "name": "Bad", "score": "lots"}], "you": {"rank": 57, "name": "Brave Lemur 42", "score": 9}})");
    auto state = board().board(2, Leaderboard::Period::All);
    EXPECT_EQ(state.status, Leaderboard::Status::Shown);
    ASSERT_TRUE(state.board);
    ASSERT_EQ(state.board->entries.size(), 1u);  // the malformed row is left out
    EXPECT_EQ(state.board->entries[0].name, "Quiet Otter 7");
    ASSERT_TRUE(state.board->you);
    EXPECT_EQ(state.board->you->rank, 57);

    // The next visit finds no service: the kept board, with when it was read.
    board().requestBoard(2, Leaderboard::Period::All);
    EXPECT_EQ(board().board(2, Leaderboard::Period::All).board->entries.size(), 1u);
    answerRead(0, "{}", -1, HttpReply::NoAnswer::Offline);
    state = board().board(2, Leaderboard::Period::All);
    EXPECT_EQ(state.status, Leaderboard::Status::Offline);
    ASSERT_TRUE(state.board);
    EXPECT_EQ(state.board->asOf.size(), 16u);  // YYYY-MM-DD HH:MM
    EXPECT_EQ(state.board->you->name, "Brave Lemur 42");

    // Another mode has nothing kept; nonsense from the service is no board.
    board().requestBoard(3, Leaderboard::Period::All);
    answerRead(200, "<html>");
    EXPECT_EQ(board().board(3, Leaderboard::Period::All).status, Leaderboard::Status::Unreachable);
    EXPECT_FALSE(board().board(3, Leaderboard::Period::All).board);
}

// What the score panel says of a game, from the outbox's own answers: on
// its way from the step it ended in, waiting without a connection, listed
// with the player's place on the board of the chosen period, refused with
// the service's reason, or the Quick Run rule in the player's words.
TEST_F(LeaderboardTest, EachGameHasItsFate) {
    using Fate = Leaderboard::Fate;
    const std::string listedAnswer = R"({"game": "x", "mode": 2, "score": 9, "rank": 70, "name": "Happy Moose 54"})";
    const std::string weekBoard =
        R"({"mode": 2, "total": 1204, "entries": [], "you": {"rank": 57, "name": "Happy Moose 54", "score": 9}})";
    const struct {
        const char* what;
        int mode, startLevel, status;
        std::string body;
        bool readBoard;  // the week's tab chosen, and the week's board read
        Fate fate;
        std::string line;
    } cases[] = {
        {"no answer", 2, 1, 0, "{}", false, Fate::Waiting,
         "Waiting for a connection: it goes out when you're back online"},
        {"listed, then the week's board", 2, 1, 201, listedAnswer, true, Fate::Listed,
         "Listed: 57th of 1,204 \u2014 Classic, this week"},
        {"listed, no board read", 2, 1, 201, listedAnswer, false, Fate::Listed,
         "Listed: 70th \u2014 Classic, all time"},
        {"refused", 3, 1, 422, R"({"error": "the replay scored 3, not 9", "reason": "score-differs"})", false,
         Fate::Refused, "Not listed: this game was refused (the replay scored 3, not 9)"},
        {"a Quick Run from level 2", 1, 2, 422,
         R"({"error": "the Quick Run game started at level 2; only runs from level 1 are listed"})", false,
         Fate::Refused, "Not listed: Quick Run counts from level 1"},
        {"busy", 2, 1, 429, "{}", false, Fate::Sending, "Sending\u2026"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        EXPECT_EQ(board().lastGame(c.mode).fate, Fate::None);
        if (c.readBoard) Leaderboard::choosePeriod(Leaderboard::Period::Week);
        board().gameFinished(c.mode, 9, c.startLevel);
        // The panel opens in the step the game ended in.
        EXPECT_EQ(GameOverPanel::fateLine(board().lastGame(c.mode)), "Sending\u2026");
        board().afterStep();
        pump();
        EXPECT_EQ(board().lastGame(c.mode).fate, Fate::Sending);
        answer(c.status, c.body, 20);
        if (c.readBoard) {
            ASSERT_EQ(reads.size(), 1u);
            EXPECT_NE(reads[0].url.find("&period=week"), std::string::npos);
            answerRead(200, weekBoard);
        }
        reads.clear();
        EXPECT_EQ(board().lastGame(c.mode).fate, c.fate);
        EXPECT_EQ(GameOverPanel::fateLine(board().lastGame(c.mode)), c.line);
        // Each mode's own last game.
        EXPECT_EQ(board().lastGame(c.mode == 2 ? 3 : 2).fate, Fate::None);
        // The service names the player when it lists a game.
        EXPECT_EQ(board().playerName(), c.status == 201 ? "Happy Moose 54" : "");
    }
    board().disconnect();
    EXPECT_EQ(GameOverPanel::fateLine(board().lastGame(2)), "");
}

// Every way a board can fail to come has its own line; a kept board stays
// under it.
TEST_F(LeaderboardTest, BoardLinesSayWhatIsWrong) {
    using Why = HttpReply::NoAnswer;
    const struct {
        int status;
        Why why;
        double retryAfter;
        Leaderboard::Status shown;
        std::string line;
    } cases[] = {
        {0, Why::Offline, -1, Leaderboard::Status::Offline, "No connection"},
        {0, Why::Unreachable, -1, Leaderboard::Status::Unreachable, "Server down"},
        {0, Why::Blocked, -1, Leaderboard::Status::Refused, "This game can't reach its leaderboard server"},
        {403, Why::Unreachable, -1, Leaderboard::Status::Refused, "This game can't reach its leaderboard server"},
        {429, Why::Unreachable, 17, Leaderboard::Status::Busy, "Busy: try again in 17 s"},
        {503, Why::Unreachable, 2, Leaderboard::Status::Busy, "Busy: try again in 2 s"},
        {500, Why::Unreachable, -1, Leaderboard::Status::Unreachable, "Server down"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        board().requestBoard(2, Leaderboard::Period::Day);
        EXPECT_EQ(LeaderboardPanel::statusLine(board().board(2, Leaderboard::Period::Day)), "Loading\u2026");
        answerRead(c.status, "{}", c.retryAfter, c.why);
        const auto state = board().board(2, Leaderboard::Period::Day);
        EXPECT_EQ(state.status, c.shown);
        EXPECT_EQ(LeaderboardPanel::statusLine(state), c.line);
    }
    // The busy wait counts down.
    pump();
    board().requestBoard(2, Leaderboard::Period::Day);
    answerRead(429, "{}", 10);
    now += 4.2;
    pump();
    EXPECT_EQ(LeaderboardPanel::statusLine(board().board(2, Leaderboard::Period::Day)), "Busy: try again in 6 s");
    // A board kept from before says when it was read.
    board().requestBoard(2, Leaderboard::Period::Day);
    answerRead(200, R"({"mode": 2, "total": 1, "entries": [{"rank": 1, "name": "A", "score": 3}], "you": null})");
    EXPECT_EQ(LeaderboardPanel::statusLine(board().board(2, Leaderboard::Period::Day)), "");
    board().requestBoard(2, Leaderboard::Period::Day);
    answerRead(0, "{}", -1, Why::Unreachable);
    EXPECT_EQ(LeaderboardPanel::statusLine(board().board(2, Leaderboard::Period::Day)).rfind(
                  "Server down: the board as of ", 0),
              0u);
    board().disconnect();
    EXPECT_EQ(LeaderboardPanel::statusLine(board().board(2, Leaderboard::Period::Day)),
              "No leaderboard server is set up");
}

// The periods: asked for by name (all time as before, with no query), each
// kept apart, the one chosen remembered on the device.
TEST_F(LeaderboardTest, PeriodsAreAskedForKeptAndRemembered) {
    EXPECT_EQ(Leaderboard::chosenPeriod(), Leaderboard::Period::All);
    const std::pair<Leaderboard::Period, const char*> cases[] = {
        {Leaderboard::Period::Day, "http://scores.test/api/v1/boards/3?top=10&period=day"},
        {Leaderboard::Period::Week, "http://scores.test/api/v1/boards/3?top=10&period=week"},
        {Leaderboard::Period::All, "http://scores.test/api/v1/boards/3?top=10"},
    };
    long long total = 10;
    for (const auto& [period, url] : cases) {
        board().requestBoard(3, period);
        EXPECT_EQ(answerRead(200, R"({"mode": 3, "total": )" + std::to_string(++total) + R"(, "entries": []})"), url);
    }
    EXPECT_EQ(board().board(3, Leaderboard::Period::Day).board->total, 11);
    EXPECT_EQ(board().board(3, Leaderboard::Period::All).board->total, 13);
    Leaderboard::choosePeriod(Leaderboard::Period::Day);
    EXPECT_EQ(Store::instance().getText("scores_period"), "day");
    EXPECT_EQ(Leaderboard::chosenPeriod(), Leaderboard::Period::Day);
    Store::instance().setText("scores_period", "fortnight");
    EXPECT_EQ(Leaderboard::chosenPeriod(), Leaderboard::Period::All);
}

// Back online: what waits goes at once (the page's `online`, a board read
// that gets through), not after the pause; a service's own wait holds. The
// board shown is read again when one of the player's games is listed.
TEST_F(LeaderboardTest, ReconnectingSendsAtOnce) {
    finish(2, 1);
    for (int round = 0; round < 6; ++round) {
        answer(0);
        while (requests.empty()) {
            now += 1;
            pump();
        }
    }
    answer(0);  // the pause is 64 s now
    now += 1;
    pump();
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(board().lastGame(2).fate, Leaderboard::Fate::Waiting);
    board().retryNow();
    pump();
    ASSERT_EQ(requests.size(), 1u);
    answer(0);

    // A board read that gets an answer sends the waiting game too.
    board().requestBoard(2, Leaderboard::Period::All);
    answerRead(200, R"({"mode": 2, "total": 0, "entries": []})");
    pump();
    ASSERT_EQ(requests.size(), 1u);

    // Listed: the board on screen is read again at once, and the board of
    // the chosen period for the player's place.
    Leaderboard::choosePeriod(Leaderboard::Period::Week);
    answer(201, R"({"rank": 1, "name": "Happy Moose 54"})");
    std::vector<std::string> urls;
    for (const auto& r : reads) urls.push_back(r.url.substr(0, r.url.find("&player")));
    EXPECT_EQ(urls, (std::vector<std::string>{"http://scores.test/api/v1/boards/2?top=10&period=week",
                                              "http://scores.test/api/v1/boards/2?top=10"}));
    reads.clear();

    // Told to wait, it waits, whatever the page says.
    finish(2, 2);
    answer(429, "{}", 30);
    board().retryNow();
    pump();
    EXPECT_TRUE(requests.empty());
    now += 30;
    pump();
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(LeaderboardTest, NoServiceQueuesNothing) {
    board().disconnect();
    finish(2, 12);
    EXPECT_EQ(board().queued(), 0u);
    EXPECT_EQ(board().board(2, Leaderboard::Period::Week).status, Leaderboard::Status::NotSetUp);
    EXPECT_EQ(Store::instance().getText("scores_player"), "");
}

TEST(LeaderboardTextTest, Ordinals) {
    const std::pair<long long, const char*> cases[] = {{1, "1st"},   {2, "2nd"},     {3, "3rd"},   {4, "4th"},
                                                       {11, "11th"}, {12, "12th"},   {13, "13th"}, {21, "21st"},
                                                       {57, "57th"}, {112, "112th"}, {101, "101st"}};
    for (const auto& [n, text] : cases) EXPECT_EQ(Leaderboard::ordinal(n), text);
}

// The outbox and the texts live in the store's file beside the four keys,
// survive closing it, and leave the store table as it was.
TEST(StoreOutboxTest, KeptInTheFileBesideTheKeys) {
    const std::filesystem::path folder = testing_support::scratchFolder("store-outbox");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "store.sqlite3").string();
    Store& store = Store::instance();
    ASSERT_TRUE(store.open(file));
    store.setInteger("classic_high_score", 12);
    store.setText("scores_player", "p");
    const Store::OutboxLimits two{2, 1000};
    store.addToOutbox("a", "{\"first\": 1}", two);
    store.addToOutbox("b", "second", two);
    store.addToOutbox("a", "again", two);  // an id already there stays as it was
    EXPECT_EQ(store.addToOutbox("c", "third", two), 1u);  // the oldest goes
    store.close();

    ASSERT_TRUE(store.open(file));
    EXPECT_EQ(store.getInteger("classic_high_score"), 12);
    EXPECT_EQ(store.getText("scores_player"), "p");
    EXPECT_EQ(store.getText("missing"), "");
    auto items = store.outbox();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, "b");
    EXPECT_EQ(items[1].id, "c");
    EXPECT_EQ(store.outboxIds(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(store.outboxBody("c"), "third");
    EXPECT_EQ(store.outboxBody("a"), std::nullopt);
    store.removeFromOutbox("b");
    EXPECT_EQ(store.outbox().size(), 1u);
    store.setAsideFromOutbox("c", "it is no game");
    EXPECT_TRUE(store.outboxIds().empty());
    store.close();
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT id || ' ' || body || ' ' || why FROM outbox_aside", -1, &stmt, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "c third it is no game");
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
    store.open(":memory:");
}

}  // namespace
