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
#include "support/PixelShot.h"

namespace {

using engine::HttpReply;
using engine::Store;

// Requests wait until the test answers them.
class FakeService : public engine::HttpClient {
public:
    struct Request {
        std::string url;
        std::string body;
        Done done;
    };
    std::deque<Request>* requests;
    explicit FakeService(std::deque<Request>& r) : requests(&r) {}
    void send(const std::string& url, const std::string& body, Done done) override {
        requests->push_back({url, body, std::move(done)});
    }
    void poll() override {}
    int pending() const override { return static_cast<int>(requests->size()); }
};

class LeaderboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        requests.clear();
        Store::instance().open(":memory:");
        board().connect("http://scores.test/", std::make_unique<FakeService>(requests), "abc123def456");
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
    // Answers the oldest request.
    std::string answer(int status, const std::string& body = "{}", double retryAfter = -1) {
        EXPECT_FALSE(requests.empty());
        if (requests.empty()) return "";
        FakeService::Request r = std::move(requests.front());
        requests.pop_front();
        HttpReply reply;
        reply.status = status;
        reply.body = body;
        reply.retryAfter = retryAfter;
        r.done(reply);
        return r.body.empty() ? r.url : engine::Json::parse(r.body).value_or(engine::Json())["game"].text();
    }
    std::vector<std::string> outboxIds() {
        std::vector<std::string> ids;
        for (const auto& item : Store::instance().outbox()) ids.push_back(item.id);
        return ids;
    }

    std::deque<FakeService::Request> requests;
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
    } cases[] = {{201, true, 1, 0},  {200, true, 1, 0},  {409, true, 0, 0},        {422, true, 0, 1},
                 {400, true, 0, 1},  {413, true, 0, 1},  {500, false, 0, 0},       {503, false, 0, 0},
                 {503, false, 0, 0, 30}, {404, false, 0, 0}, {405, false, 0, 0},   {0, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " retry after " << c.retryAfter);
        TearDown();
        SetUp();
        finish(1, 5);
        const std::string body = requests.at(0).body;
        answer(c.status, R"({"error": "the replay scores 3"})", c.retryAfter);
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
    board().requestBoard(2);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.rfind("http://scores.test/api/v1/boards/2?top=10&player=", 0), 0u);
    EXPECT_EQ(board().board(2).status, Leaderboard::Status::Loading);
    answer(200, R"({"mode": 2, "total": 57, "entries": [{"rank": 1, "name": "Quiet Otter 7", "score": 80, "at": "x"},
                   {"rank": 2, "name": "Bad", "score": "lots"}], "you": {"rank": 57, "name": "Brave Lemur 42", "score": 9}})");
    auto state = board().board(2);
    EXPECT_EQ(state.status, Leaderboard::Status::Shown);
    ASSERT_TRUE(state.board);
    ASSERT_EQ(state.board->entries.size(), 1u);  // the malformed row is left out
    EXPECT_EQ(state.board->entries[0].name, "Quiet Otter 7");
    ASSERT_TRUE(state.board->you);
    EXPECT_EQ(state.board->you->rank, 57);

    // The next visit finds no service: the kept board, with when it was read.
    board().requestBoard(2);
    EXPECT_EQ(board().board(2).board->entries.size(), 1u);
    answer(0);
    state = board().board(2);
    EXPECT_EQ(state.status, Leaderboard::Status::Offline);
    ASSERT_TRUE(state.board);
    EXPECT_EQ(state.board->asOf.size(), 16u);  // YYYY-MM-DD HH:MM
    EXPECT_EQ(state.board->you->name, "Brave Lemur 42");

    // Another mode has nothing kept; nonsense from the service is no board.
    board().requestBoard(3);
    answer(200, "<html>");
    EXPECT_EQ(board().board(3).status, Leaderboard::Status::Offline);
    EXPECT_FALSE(board().board(3).board);
}

TEST_F(LeaderboardTest, NoServiceQueuesNothing) {
    board().disconnect();
    finish(2, 12);
    EXPECT_EQ(board().queued(), 0u);
    EXPECT_EQ(board().board(2).status, Leaderboard::Status::NotSetUp);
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
