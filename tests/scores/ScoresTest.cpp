// The scores service's parts that decide what is listed and how: the JSON it
// reads, the recordings it refuses before replaying, the board's ranks, the
// names, the rate limits and the site's paths.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scores/Board.h"
#include "scores/Json.h"
#include "replay/RecordingCheck.h"
#include "scores/PlayerName.h"
#include "scores/RateLimiter.h"
#include "scores/Site.h"

using namespace scores;

TEST(ScoresJson, ReadsTheBodiesAndRefusesBadBytesWithAReason) {
    std::string error;
    const auto body = Json::parse(R"({"game":"a\u00e9\ud83d\ude00","mode":2,"score":9007199254740992,"x":[1.5e3,null,true]})", error);
    ASSERT_TRUE(body) << error;
    EXPECT_EQ(*body->find("game")->string(), "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(*body->find("mode")->integer(), 2);
    EXPECT_EQ(*body->find("score")->integer(), 9007199254740992);
    EXPECT_FALSE(body->find("x")->items()[0].integer());  // not a whole number as written

    const std::string bad[] = {"", "{", "{\"a\":1,}", "{\"a\" 1}", "[1 2]", "01", "1.", "-", "\"\x01\"", "\"\xff\"",
                         "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\\ud800\"", "\"\\x\"", "{\"a\":1,\"a\":2}", "nul",
                         "{} {}", std::string(40, '['), std::string("\"a\0\"", 4)};
    for (const std::string& text : bad) {
        error.clear();
        EXPECT_FALSE(Json::parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    EXPECT_FALSE(Json::parse("9007199254740993", error)->integer());  // past 2^53: not exact
    EXPECT_EQ(Json::quote("a\"\\\n\x01"), "\"a\\\"\\\\\\n\\u0001\"");
}

TEST(ScoresNames, AreFixedForEveryIdAndReadTheIdInAnyCase) {
    // Fixed forever (worked out apart from this code, from the README's
    // description): a client that makes names itself must get these.
    const auto upper = PlayerName::canonicalId("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    ASSERT_TRUE(upper);
    EXPECT_EQ(*upper, "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    EXPECT_EQ(PlayerName::of(*upper), "Fancy Falcon 32");
    EXPECT_EQ(PlayerName::of("00000000-0000-0000-0000-000000000001"), "Super Meerkat 14");
    for (const char* bad : {"", "3f2504e0-4f89-11d3-9a0c-0305e82c330", "3f2504e0x4f89-11d3-9a0c-0305e82c3301",
                            "3f2504e0-4f89-11d3-9a0c-0305e82c330g", "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"})
        EXPECT_FALSE(PlayerName::canonicalId(bad)) << bad;
}

// The checks are the replay library's, which the service and the game share.
TEST(ScoresRecording, IsRefusedBeforeReplayWhenNoFingerOrRulesFit) {
    const std::string head = "# a recorded game\nrules 0123456789ab\nframe 960x640\nstore high_score 3\n";
    struct Case {
        std::string body;
        std::string reason;   // "" when fine
        std::string problem;  // a part of the sentence
    };
    std::string twentyOne = "down 0 10 10\n", twenty, spread, sliding = "down 0 10 10\n", toggles, rushing;
    for (int i = 0; i < 10; ++i) twentyOne += "up 0 10 10\nframes 1\ndown 0 10 10\n";
    for (int i = 0; i < 120; ++i) sliding += "move 0 " + std::to_string(10 + i) + " 10\nframes 1\n";
    for (int i = 0; i < 241; ++i) rushing += "move 0 " + std::to_string(10 + i % 100) + " 10\n";
    for (int i = 0; i < 10; ++i) twenty += "tap 10 10\n";
    for (int i = 0; i < 30; ++i) spread += "tap 10 10\nframes 4\n";  // 20 changes in every 60 steps, no more
    for (int i = 0; i < 5000; ++i) toggles += "sound off\nsound on\n";
    const std::string tenHours = std::to_string(10 * 60 * 60 * 60);
    const Case cases[] = {
        {"frames 100\ntap 959 639\ndown 1 0 0\nup 1 960 640\nkey back\n", "", ""},
        {"wait 21600\n", "", ""},  // six hours of one game
        {"frames " + tenHours + "\n", "", ""},
        {"frames " + tenHours + "\ntap 1 1\n", "too-long", "longer than the 10 hours"},
        {"wait 36000.01\n", "too-long", "longer than the 10 hours"},
        {"frames 9007199254740992\nframes 9007199254740992\n", "too-long", "longer than the 10 hours"},
        {twenty, "", ""},
        {spread, "", ""},
        {twenty + "tap 1 1\n", "too-fast", "more than 20 touch changes"},
        {twentyOne, "too-fast", "more than 20 touch changes"},
        {toggles, "too-fast", "more than 20"},
        {"key back\n" + twenty, "too-fast", "more than 20"},  // keys count as changes too
        {sliding + "up 0 130 10\n", "", ""},
        {"down 0 10 10\n" + rushing, "too-dense", "more than 240 finger moves"},
        {sliding + "move 0 961 10\n", "outside-screen", "outside the screen"},
        {"down 0 -1 5\n", "outside-screen", "line 5 of the recording touches outside the screen"},
        {"tap 5 641\n", "outside-screen", "outside the screen"},
        {"resize 100x100\ntap 150 50\n", "outside-screen", "outside the screen"},
        {"resize 1000x1000\ntap 999 999\n", "", ""},
        {"autoplay on\n", "not-input", "lets the built-in player play"},
        {"autoplay off\n", "", ""},
        {"snapshot\n", "not-input", "no player's input"},
        {"frames 1\nframe 10x10\n", "not-a-script", "belongs to the header"},
        {"jump 1\n", "not-a-script", "not a command the game knows"},
        {"frames 1e5\n", "not-a-script", "not a command the game knows"},
        {"down 0 1\n", "not-a-script", "not a command the game knows"},
        {"frames 1\x7f\n", "not-a-script", "characters that no script has"},
        {"draws 250000\nframes 1\n", "", ""},
        {"draws 250001\nframes 1\n", "random-position", "past the 250000 draws a day of play can reach"},
        {"", "no-input", "holds no input"},
    };
    for (const Case& c : cases) {
        const auto refusal = RecordingCheck::check(head + c.body, "0123456789ab");
        const std::string shown = c.body.substr(0, 80);
        if (c.reason.empty()) {
            EXPECT_FALSE(refusal) << shown << " -> " << refusal->sentence;
            continue;
        }
        ASSERT_TRUE(refusal) << shown;
        EXPECT_EQ(refusal->reason, c.reason) << shown << " -> " << refusal->sentence;
        EXPECT_NE(refusal->sentence.find(c.problem), std::string::npos) << shown << " -> " << refusal->sentence;
    }
    auto reasonOf = [](const std::string& record, const char* rules) {
        const auto refusal = RecordingCheck::check(record, rules);
        return refusal ? refusal->reason + ": " + refusal->sentence : "";
    };
    EXPECT_EQ(reasonOf(head + "frames 1\n", "ba9876543210"),
              "rules-differ: the recording was made under rules 0123456789ab; this service replays rules "
              "ba9876543210");
    EXPECT_EQ(reasonOf("frame 960x640\nframes 1\n", "0123456789ab").substr(0, 9), "no-rules:");
    EXPECT_EQ(reasonOf("rules 0123456789ab\nframes 1\n", "0123456789ab").substr(0, 9), "no-frame:");
}

// What the check finds in a recording it lets through: its length, its
// finger changes, and its play spelt one way, so that a copy respelt is the
// same play.
TEST(ScoresRecording, FindsTheSamePlayHoweverItIsSpelt) {
    RecordingFacts a, b, c;
    ASSERT_FALSE(RecordingCheck::check("rules r\nframe 960x640\nstore high_score 3\nscene ClassicPlay\n"
                                       "frames 10\ntap 10 10\nframes 5\ndown 3 100 100\nframes 1\nup 3 100 100\n",
                                       "r", &a));
    ASSERT_FALSE(RecordingCheck::check("# copied\nrules r\nframe 960x640\nstore high_score 9\nmute\n"
                                       "scene ClassicPlay\nwait 0.1\nframes 0\nframes 4\n  tap   10.0 10  # a tap\nframes 2\n"
                                       "frames 3\ndown 3 100.000 100\nframes 1\nup 3 100 100\n",
                                       "r", &b));
    ASSERT_FALSE(RecordingCheck::check("rules r\nframe 960x640\nscene ClassicPlay\nframes 10\ntap 10 10\nframes 6\n"
                                       "down 3 100 100\nframes 1\nup 3 100 100\n",
                                       "r", &c));
    EXPECT_EQ(a.play, b.play);
    EXPECT_NE(a.play, c.play);  // a step later is other play
    EXPECT_EQ(a.steps, 18u);
    EXPECT_EQ(a.fingerChanges, 4);
}

TEST(ScoresBoard, KeepsEachPlayersBestRankedWithTiesToTheEarlierGame) {
    Board board;
    const std::string a = "00000000-0000-0000-0000-00000000000a", b = "00000000-0000-0000-0000-00000000000b",
                      c = "ffffffff-0000-0000-0000-00000000000c";
    board.add({"g1", a, 2, 10, 1000, 1});
    board.add({"g2", b, 2, 30, 2000, 2});
    board.add({"g3", c, 2, 10, 3000, 3});  // ties with a, later
    board.add({"g4", a, 2, 5, 4000, 4});   // worse than a's best: nothing changes
    board.add({"g5", a, 3, 7, 5000, 5});   // another mode
    BoardPage page = board.page(2, 10, c);
    ASSERT_EQ(page.total, 3);
    ASSERT_EQ(page.entries.size(), 3u);
    EXPECT_EQ(page.entries[0].player, b);
    EXPECT_EQ(page.entries[1].player, a);
    EXPECT_EQ(page.entries[1].at, 1000);
    EXPECT_EQ(page.entries[2].player, c);
    EXPECT_EQ(page.entries[2].rank, 3);
    ASSERT_TRUE(page.you);
    EXPECT_EQ(page.you->rank, 3);
    EXPECT_EQ(board.rankOf({"g4", a, 2, 5, 4000, 4}), 4);  // behind a's own best too

    board.add({"g6", c, 2, 31, 6000, 6});
    board.add({"g6", c, 2, 31, 6000, 6});  // taken in twice: once
    page = board.page(2, 1, c);
    EXPECT_EQ(page.total, 3);
    ASSERT_EQ(page.entries.size(), 1u);
    EXPECT_EQ(page.entries[0].player, c);
    EXPECT_EQ(page.you->rank, 1);
    EXPECT_FALSE(board.page(1, 10, a).you);
    EXPECT_EQ(board.page(3, 10, "").total, 1);
}

TEST(ScoresRateLimiter, CountsTheLastMinuteExactly) {
    RateLimiter limit(3);
    const auto t0 = RateLimiter::Clock::now();
    EXPECT_EQ(limit.take("x", t0), 0);
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(10)), 0);
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(20)), 0);
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(30)), 30);  // the first leaves the window at 60 s
    EXPECT_EQ(limit.take("y", t0 + std::chrono::seconds(30)), 0);   // keys apart
    EXPECT_EQ(limit.take("x", t0 + std::chrono::milliseconds(59500)), 1);
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(60)), 0);
    limit.purge(t0 + std::chrono::seconds(200));
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(200)), 0);
}

TEST(ScoresSite, ServesOnlyWhatIsInsideItsFolderWithItsTypeAndEncoding) {
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("scores-site-" + std::to_string(::getpid()));
    fs::create_directories(top / "site" / "sub");
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
    write(top / "secret.txt", "no");
    write(top / "site" / "index.html", "<p>");
    write(top / "site" / "game.wasm", "wasm");
    write(top / "site" / "game.wasm.br", "br");
    write(top / "site" / "game.wasm.gz", "gz");
    write(top / "site" / "sub" / "index.html", "sub");
    fs::create_symlink(top / "secret.txt", top / "site" / "link.txt");
    const Site site((top / "site").string());

    auto found = site.find("/", "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, "text/html; charset=utf-8");
    EXPECT_FALSE(found->compressible);
    ASSERT_TRUE(site.find("/sub", ""));
    EXPECT_EQ(site.find("/sub", "")->size, 3u);
    found = site.find("/game.wasm", "gzip, deflate, br");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, "application/wasm");
    EXPECT_EQ(found->encoding, "br");
    EXPECT_EQ(site.find("/game.wasm", "br;q=0, gzip")->encoding, "gzip");
    EXPECT_EQ(site.find("/game.wasm", "identity")->encoding, "");
    EXPECT_NE(site.find("/game.wasm", "br")->etag, site.find("/game.wasm", "")->etag);
    for (const char* escape : {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/%2E%2E/%2e%2e/secret.txt", "/link.txt",
                               "/nothing", "/index.html%00", "/%zz", "relative", "/sub/../../secret.txt"})
        EXPECT_FALSE(site.find(escape, "")) << escape;
    EXPECT_EQ(Site::typeOf("/a/b.webmanifest"), "application/manifest+json");
    EXPECT_EQ(Site::typeOf("/a.b/c"), "application/octet-stream");
    fs::remove_all(top);
}
