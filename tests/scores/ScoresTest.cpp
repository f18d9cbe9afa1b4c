// The scores service's parts that decide what is listed and how: the JSON it
// reads, the recordings it refuses before replaying, the board's ranks, the
// names, the rate limits and the site's paths.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <condition_variable>
#include <map>
#include <mutex>
#include <numeric>
#include <thread>
#include <tuple>
#include <random>
#include <sstream>
#include <string>

#include <boost/beast/http.hpp>

#include "scores/AccessLog.h"
#include "scores/Board.h"
#include "scores/GroupCommit.h"
#include "scores/HttpServer.h"
#include "scores/Json.h"
#include "replay/native/RecordingCheck.h"
#include "scores/KeptRecording.h"
#include "scores/PlayerName.h"
#include "scores/RateLimiter.h"
#include "scores/ScoresService.h"
#include "scores/SeqCursor.h"
#include "scores/Site.h"
#include "scores/SqliteDatabase.h"

using namespace scores;

TEST(ScoresJson, ReadsTheBodiesAndRefusesBadBytesWithAReason) {
    std::string error;
    const auto body = Json::parse(R"({"game":"a\u00e9\ud83d\ude00","mode":2,"score":9007199254740992,"x":[1.5e3,null,true]})", error);
    ASSERT_TRUE(body) << error;
    EXPECT_EQ(*body->find("game")->string(), "a\xc3\xa9\xf0\x9f\x98\x80");
    EXPECT_EQ(*body->find("mode")->integer(), 2);
    // This is 2^53, the last value up to which a double holds each whole number exactly, and so
    // still readable as an integer.
    EXPECT_EQ(*body->find("score")->integer(), 9007199254740992);
    EXPECT_FALSE(body->find("x")->items()[0].integer());  // not a whole number as written

    // Besides broken syntax the list holds bytes that are not UTF-8 (a lone ff, the overlong c0
    // af, a surrogate written as ed a0 80), half a surrogate pair, a key given twice and 40 open
    // brackets. The last entry passes its length, 4, because a plain C string would end at the
    // zero byte inside it.
    const std::string bad[] = {"", "{", "{\"a\":1,}", "{\"a\" 1}", "[1 2]", "01", "1.", "-", "\"\x01\"", "\"\xff\"",
                         "\"\xc0\xaf\"", "\"\xed\xa0\x80\"", "\"\\ud800\"", "\"\\x\"", "{\"a\":1,\"a\":2}", "nul",
                         "{} {}", std::string(40, '['), std::string("\"a\0\"", 4)};
    for (const std::string& text : bad) {
        // Cleared on each round, so that a reason left from the text before can't pass for this
        // one's.
        error.clear();
        EXPECT_FALSE(Json::parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
    // The text is valid JSON and parses; only integer() comes back empty, since a double would
    // round 2^53 + 1 to its neighbour.
    EXPECT_FALSE(Json::parse("9007199254740993", error)->integer());  // past 2^53: not exact
    EXPECT_EQ(Json::quote("a\"\\\n\x01"), "\"a\\\"\\\\\\n\\u0001\"");
}

TEST(ScoresNames, AreFixedForEveryIdAndReadTheIdInAnyCase) {
    // Fixed forever (worked out apart from this code, from the README's
    // description): a client that makes names itself must get these.
    const auto upper = PlayerName::canonicalId("3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    ASSERT_TRUE(upper);
    EXPECT_EQ(*upper, "3f2504e0-4f89-11d3-9a0c-0305e82c3301");
    // The id is put in its canonical lower-case form first and the name is taken from that, so an
    // id sent in capitals leads to the same name.
    EXPECT_EQ(PlayerName::of(*upper), "Fancy Falcon 32");
    EXPECT_EQ(PlayerName::of("00000000-0000-0000-0000-000000000001"), "Super Meerkat 14");
    // In turn: nothing, one digit short, an x where a hyphen belongs, a g among the hex digits,
    // and an id in braces.
    for (const char* bad : {"", "3f2504e0-4f89-11d3-9a0c-0305e82c330", "3f2504e0x4f89-11d3-9a0c-0305e82c3301",
                            "3f2504e0-4f89-11d3-9a0c-0305e82c330g", "{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"})
        EXPECT_FALSE(PlayerName::canonicalId(bad)) << bad;
}

// The names of 1..99 run out at 405,504 players: a player whose every such
// name is taken gets a longer number, and naming ends even when every
// variant it may try is taken.
TEST(ScoresNames, WidenWhenTakenAndNamingEnds) {
    namespace fs = std::filesystem;
    // The using-declarations inherit the constructors and make claimNames and namedAmong public
    // here, so the test can set up taken names and look at the outcome directly.
    struct Names : SqliteDatabase {
        using SqliteDatabase::SqliteDatabase;
        using SqliteDatabase::claimNames;
        using SqliteDatabase::namedAmong;
    };
    const std::string id = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    // Names end in a space and a number, so the digits after the last space are the number.
    auto number = [](const std::string& name) { return std::stoull(name.substr(name.rfind(' ') + 1)); };
    for (int variant = 0; variant <= PlayerName::kMaxVariant; ++variant) {
        const int tier = variant / PlayerName::kVariantsATier;
        std::uint64_t low = 1, high = 99;
        // Each tier has two digits more than the one before: tier 0 runs 1 to 99, tier 1 runs 100
        // to 9999, and tier 2 runs 10000 to 999999. The loop works the bounds out from the tier
        // alone, apart from the code under test.
        for (int t = 0; t < tier; ++t) low = (t == 0 ? 100 : low * 100), high = low * 100 - 1;
        EXPECT_GE(number(PlayerName::of(id, variant)), low) << variant;
        EXPECT_LE(number(PlayerName::of(id, variant)), high) << variant;
    }
    EXPECT_EQ(PlayerName::of(id, 0), PlayerName::of(id));

    // The process id in the file's name keeps test runs at the same time apart; a file left by an
    // earlier run with the same id is removed before the database opens.
    const fs::path file = fs::temp_directory_path() / ("scores-names-" + std::to_string(::getpid()) + ".sqlite3");
    fs::remove(file);
    auto other = [](int i) {
        // An id has 36 characters, and the 37th place is for the closing zero. The number is
        // padded to the 12 digits of the last group.
        char id[37];
        std::snprintf(id, sizeof id, "00000000-0000-0000-0000-%012d", i);
        return std::string(id);
    };
    {
        // The inner block ends the database's life before the file is removed below.
        Names db(file.string());
        db.migrate();
        // Every name of 1..99 this player could have is someone else's.
        std::vector<std::pair<std::string, std::string>> taken;
        // One other player per variant holds a name this player could have had, so the whole first
        // tier is gone before naming starts.
        for (int v = 0; v < PlayerName::kVariantsATier; ++v) taken.emplace_back(other(v), PlayerName::of(id, v));
        db.claimNames(taken, false);
        db.name({id});
        // Just the player who was given another name than the first choice is reported, not the
        // players whose claims were put in above.
        const auto renamed = db.renamedAfter(0, {});
        ASSERT_EQ(renamed.size(), 1u);
        // The first variant of the next tier is the first one free, so that exact name is
        // expected, with a number of at least 100.
        EXPECT_EQ(renamed[0].name, PlayerName::of(id, PlayerName::kVariantsATier));
        EXPECT_GE(number(renamed[0].name), 100u);

        // Every variant of a second player taken: naming gives up, said once.
        const std::string second = "00000000-0000-0000-0000-00000000beef";
        taken.clear();
        // The loop runs up to and including kMaxVariant, the last variant that naming may try;
        // leaving that one out would leave a free name.
        for (int v = 0; v <= PlayerName::kMaxVariant; ++v) taken.emplace_back(other(1000 + v), PlayerName::of(second, v));
        db.claimNames(taken, false);
        db.name({second});
        // Giving up means the player stays without a name. The call to name must still return,
        // with no exception and no endless search.
        EXPECT_TRUE(db.namedAmong({second}).empty());
    }
    fs::remove(file);
}

// A listing's play claim and its player's name go in the listing's own
// commit: a copy names the game it copies, even in the same commit; a game
// whose id was listed claims nothing; a play held by a game that never got
// listed is waited for once, then given to the one that waited.
TEST(ScoresListing, ClaimsPlaysAndNamesInTheListingsCommit) {
    namespace fs = std::filesystem;
    struct Names : SqliteDatabase {
        using SqliteDatabase::SqliteDatabase;
        using SqliteDatabase::claimNames;
        using SqliteDatabase::namedAmong;
    };
    const fs::path file = fs::temp_directory_path() / ("scores-listing-" + std::to_string(::getpid()) + ".sqlite3");
    fs::remove(file);
    // Games and players get their ids from this one helper; the list helper below adds 1000 to the
    // player's number so that the two ranges don't meet.
    auto id = [](int i) {
        char text[37];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
        return std::string(text);
    };
    using What = ListingOutcome::What;
    {
        Names db(file.string());
        db.migrate();
        // Each tuple is a game number, a player number, the play's key and whether to take over a
        // play that is held. One call makes one batch, so games in the same call are listed by a
        // single listAll.
        auto list = [&](std::vector<std::tuple<int, int, std::string, bool>> games) {
            std::vector<Listing> batch;
            for (const auto& [game, player, play, takeOver] : games)
                batch.push_back({{id(game), id(1000 + player), 2, 10, 1000, 0}, std::nullopt, play, takeOver});
            return db.listAll(batch);
        };
        // Games 1 and 2 bring the same play in one batch. The second must see the first's claim
        // although nothing was committed before the call, and it is told the original's game and
        // player.
        auto out = list({{1, 1, "k1", false}, {2, 2, "k1", false}, {3, 3, "", false}});
        ASSERT_EQ(out.size(), 3u);
        EXPECT_EQ(out[0].what, What::listed);
        EXPECT_EQ(out[1].what, What::copy);
        EXPECT_EQ(out[1].original.game, id(1));
        EXPECT_EQ(out[1].original.player, id(1001));
        EXPECT_EQ(out[2].what, What::listed);
        // A copy leaves no trace: its game can't be found, and its player, 1002, gets no name from
        // it, while 1001 and 1003 do.
        EXPECT_FALSE(db.find(id(2)));
        EXPECT_EQ(db.namedAmong({id(1001), id(1002), id(1003)}), (std::vector<std::string>{id(1001), id(1003)}));

        // Game 1 again with another play: known, and the play stays free.
        EXPECT_EQ(list({{1, 1, "k2", false}})[0].what, What::known);
        EXPECT_EQ(list({{4, 4, "k2", false}})[0].what, What::listed);

        // A claim whose game never came (a commit lost after its claim, by a
        // copy of the service that claimed apart from its listings).
        sqlite3* raw = nullptr;
        // A second connection writes the claim directly into the table, because listAll would not
        // leave a claim without its game.
        ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "INSERT INTO plays (key, game) VALUES ('k3', 'gone')", nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(raw);
        // Held is an answer, not a listing: the outcome names the holder so that the caller can
        // wait for it. Asking again with takeOver set moves the claim to game 5.
        out = list({{5, 5, "k3", false}});
        EXPECT_EQ(out[0].what, What::held);
        EXPECT_EQ(out[0].holder, "gone");
        EXPECT_EQ(list({{5, 5, "k3", true}})[0].what, What::listed);
        // Another game with the same play proves that the claim really moved: it is a copy of game
        // 5, no longer held by the holder that never came.
        out = list({{6, 6, "k3", false}});
        EXPECT_EQ(out[0].what, What::copy);
        EXPECT_EQ(out[0].original.game, id(5));

        // A new player whose id's name is another's is given the next, once.
        db.claimNames({{id(9999), PlayerName::of(id(1007))}}, false);
        // Both games belong to player 1007, whose first name was just claimed for someone else.
        // The first listing gives variant 1 and says so; by the second the player has a name, so
        // nothing is reported.
        out = list({{7, 7, "", false}, {8, 7, "", false}});
        ASSERT_TRUE(out[0].renamed);
        EXPECT_EQ(*out[0].renamed, PlayerName::of(id(1007), 1));
        EXPECT_FALSE(out[1].renamed);
        // The change of name is also kept in the database, where a reader asking from 0 finds it
        // once, with the same name the listing returned.
        const auto renamed = db.renamedAfter(0, {});
        ASSERT_EQ(renamed.size(), 1u);
        EXPECT_EQ(renamed[0].player, id(1007));
        EXPECT_EQ(renamed[0].name, *out[0].renamed);
    }
    fs::remove(file);
}

// The checks are the replay library's, which the service and the game share.
TEST(ScoresRecording, IsRefusedBeforeReplayWhenNoFingerOrRulesFit) {
    const std::string head = "# a recorded game\nrules 0123456789ab\nframe 960x640\nstore high_score 3\n";
    // A case with no reason must be let through. For the others the reason is compared whole and
    // the sentence only in part, so the wording around that part may change.
    struct Case {
        std::string body;
        std::string reason;   // "" when fine
        std::string problem;  // a part of the sentence
    };
    // One finger down, then ten rounds of up and down, make 1 + 10 * 2 = 21 changes within ten
    // steps, one past the limit of 20.
    std::string twentyOne = "down 0 10 10\n", twenty, spread, sliding = "down 0 10 10\n", toggles, rushing;
    for (int i = 0; i < 10; ++i) twentyOne += "up 0 10 10\nframes 1\ndown 0 10 10\n";
    // These 120 moves have a step between them, so they stay under the limit on moves. The x
    // position ends at 129, which is why the case that uses it lifts the finger at 130.
    for (int i = 0; i < 120; ++i) sliding += "move 0 " + std::to_string(10 + i) + " 10\nframes 1\n";
    // Here 241 moves come with no step between them, one more than the 240 allowed; the remainder
    // keeps x between 10 and 109, inside the frame.
    for (int i = 0; i < 241; ++i) rushing += "move 0 " + std::to_string(10 + i % 100) + " 10\n";
    // A tap counts as two changes, down and up, so ten taps reach the limit of 20 without passing
    // it.
    for (int i = 0; i < 10; ++i) twenty += "tap 10 10\n";
    // A tap takes two steps itself, so with the four that follow a round is six steps: 60 steps
    // hold ten rounds, or 20 changes.
    for (int i = 0; i < 30; ++i) spread += "tap 10 10\nframes 4\n";  // 20 changes in every 60 steps, no more
    // Sound switches let no step pass either, so they run into the same limit as touches.
    for (int i = 0; i < 5000; ++i) toggles += "sound off\nsound on\n";
    // Ten hours at 60 steps a second are 2,160,000 steps. That many exactly is allowed; the two
    // steps of a tap after them are too many.
    const std::string tenHours = std::to_string(10 * 60 * 60 * 60);
    // The cases come in pairs around a limit where they can. On a 960x640 frame, 960 and 640 are
    // still accepted and 961 and 641 are refused; a resize moves those bounds for the lines after
    // it; 250000 draws pass and 250001 do not.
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
        {"draws 250001\nframes 1\n", "random-position",
         "line 5 of the recording starts too far on: the random position 250001 is past the 250000 draws a day of play "
         "can reach"},
        {"", "no-input", "holds no input"},
    };
    for (const Case& c : cases) {
        const auto refusal = RecordingCheck::check(head + c.body, "0123456789ab");
        // Some bodies run to thousands of lines, so a failure shows just the first 80 characters.
        const std::string shown = c.body.substr(0, 80);
        if (c.reason.empty()) {
            EXPECT_FALSE(refusal) << shown << " -> " << refusal->sentence;
            // A recording let through has no refusal to look into, so the checks below must be
            // skipped.
            continue;
        }
        // This has to be an ASSERT: the lines below read through the optional, which must hold a
        // value by then.
        ASSERT_TRUE(refusal) << shown;
        EXPECT_EQ(refusal->reason, c.reason) << shown << " -> " << refusal->sentence;
        EXPECT_NE(refusal->sentence.find(c.problem), std::string::npos) << shown << " -> " << refusal->sentence;
    }
    // Joins the reason and the sentence so that one comparison covers both; an accepted recording
    // gives an empty string.
    auto reasonOf = [](const std::string& record, const char* rules) {
        const auto refusal = RecordingCheck::check(record, rules);
        return refusal ? refusal->reason + ": " + refusal->sentence : "";
    };
    EXPECT_EQ(reasonOf(head + "frames 1\n", "ba9876543210"),
              "rules-differ: the recording was made under rules 0123456789ab; this service replays rules "
              "ba9876543210");
    // The nine characters compared are the reason and its colon, which leaves the sentence free to
    // change.
    EXPECT_EQ(reasonOf("frame 960x640\nframes 1\n", "0123456789ab").substr(0, 9), "no-rules:");
    EXPECT_EQ(reasonOf("rules 0123456789ab\nframes 1\n", "0123456789ab").substr(0, 9), "no-frame:");
}

// What the check finds in a recording it lets through: its length, its
// finger changes, and its play spelt one way, so that a copy respelt is the
// same play.
TEST(ScoresRecording, FindsTheSamePlayHoweverItIsSpelt) {
    RecordingFacts a, b, c;
    ASSERT_FALSE(RecordingCheck::check("rules r\nframe 960x640\nstore high_score 3\nscene ClassicPlay\n"
                                       "frames 10\ntap 10 10\nframes 5\ndown 3 100 100\nframes 1\nup 3 100 100\n"
                                       "resize 960x640\nsafe-area 0 0 24 0\nkey back\n",
                                       "r", &a));
    // The same play as the first, spelt otherwise. A wait of 0.1 s is 6 steps, and with frames 0
    // and frames 4 that makes the first one's 10; frames 2 and frames 3 make its 5. Comments,
    // blanks, leading zeros, decimals, the mute line and the stored high score must not count
    // towards the play.
    ASSERT_FALSE(RecordingCheck::check("# copied\nrules r\nframe 960x640\nstore high_score 9\nmute\n"
                                       "scene ClassicPlay\nwait 0.1\nframes 0\nframes 4\n  tap   10.0 10  # a tap\nframes 2\n"
                                       "frames 3\ndown 3 100.000 100\nframes 1\nup 3 100 100\n"
                                       "resize 0960x0640\nsafe-area 0.0 00 24.000 0\nkey back\n",
                                       "r", &b));
    ASSERT_FALSE(RecordingCheck::check("rules r\nframe 960x640\nscene ClassicPlay\nframes 10\ntap 10 10\nframes 6\n"
                                       "down 3 100 100\nframes 1\nup 3 100 100\n",
                                       "r", &c));
    EXPECT_EQ(a.play, b.play);
    EXPECT_NE(a.play, c.play);  // a step later is other play
    // 10 + 2 for the tap + 5 + 1 = 18 steps.
    EXPECT_EQ(a.steps, 18u);
    // The tap gives two changes and the separate down and up two more; the key press is not a
    // finger's and adds none.
    EXPECT_EQ(a.fingerChanges, 4);
}

// Kept recordings are compressed text; one kept before (plain text) reads as
// it is, and a damaged one reads as nothing rather than as garbage.
TEST(ScoresKeptRecording, ComesBackAsSentAndTellsDamageApart) {
    std::string record = "# a recorded game\nrules 0123456789ab\nframe 960x640\n";
    for (int i = 0; i < 2000; ++i) record += "frames 30\ndown 0 240 320\nframes 30\nup 0 240 320\n";
    // Beside the long recording stand texts of none to three characters, since packing must give
    // back the empty one and the shortest ones exactly too.
    for (const std::string& text : {record, std::string(), std::string("x"), std::string("ab"), std::string("abc")}) {
        const std::string packed = KeptRecording::pack(text);
        // Looking for the prefix at position 0 only is a test for how the text begins. That prefix
        // is what tells packed text from the plain text kept before.
        EXPECT_EQ(packed.rfind("deflate:", 0), 0u);
        EXPECT_EQ(KeptRecording::unpack(packed), text);
    }
    EXPECT_LT(KeptRecording::pack(record).size(), record.size() / 20);
    // Without the prefix the text is handed back unchanged, so recordings kept as plain text stay
    // readable.
    EXPECT_EQ(KeptRecording::unpack("frames 1\n"), "frames 1\n");
    std::string damaged = KeptRecording::pack(record);
    // The new character is sure to differ from the old, and both A and B are valid in base64. The
    // text therefore still decodes, and the damage has to be noticed after that step.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(KeptRecording::unpack(damaged));
    EXPECT_FALSE(KeptRecording::unpack("deflate:not base64!"));
    // A key has the same short length whatever the length of the play, and different plays get
    // different keys.
    EXPECT_EQ(KeptRecording::playKey("a").size(), 32u);
    EXPECT_NE(KeptRecording::playKey("frames 1\n"), KeptRecording::playKey("frames 2\n"));
}

TEST(ScoresBoard, KeepsEachPlayersBestRankedWithTiesToTheEarlierGame) {
    Board board;
    const std::int64_t now = 10 * kDayMillis;
    // The helper fixes the period to all time and the moment to now, so the checks vary only the
    // mode, the number of rows and the player asking.
    auto page = [&](int mode, int top, const std::string& player) { return board.page(mode, Period::all, top, player, now); };
    const std::string a = "00000000-0000-0000-0000-00000000000a", b = "00000000-0000-0000-0000-00000000000b",
                      c = "ffffffff-0000-0000-0000-00000000000c";
    // The fields are the game, the player, the mode, the score, the time and the sequence number;
    // the sequence number settles ties.
    board.add({"g1", a, 2, 10, 1000, 1});
    board.add({"g2", b, 2, 30, 2000, 2});
    board.add({"g3", c, 2, 10, 3000, 3});  // ties with a, later
    board.add({"g4", a, 2, 5, 4000, 4});   // worse than a's best: nothing changes
    board.add({"g5", a, 3, 7, 5000, 5});   // another mode
    BoardPage p = page(2, 10, c);
    // Five games were added, but mode 2 has three players, and a player counts once however many
    // games they have.
    ASSERT_EQ(p.total, 3);
    ASSERT_EQ(p.entries.size(), 3u);
    EXPECT_EQ(p.entries[0].player, b);
    EXPECT_EQ(p.entries[1].player, a);
    // The time is that of a's game of 10 points, which the later and worse game g4 must not
    // replace.
    EXPECT_EQ(p.entries[1].at, 1000);
    EXPECT_EQ(p.entries[2].player, c);
    EXPECT_EQ(p.entries[2].rank, 3);
    ASSERT_TRUE(p.you);
    EXPECT_EQ(p.you->rank, 3);
    // A score of 5 is behind b's 30 and the two tens, one of them a's own, so it would stand
    // fourth.
    EXPECT_EQ(board.rankOf({"g4", a, 2, 5, 4000, 4}), 4);  // behind a's own best too

    board.add({"g6", c, 2, 31, 6000, 6});
    board.add({"g6", c, 2, 31, 6000, 6});  // taken in twice: once
    // Asking for one row shortens the entries only; the total still counts all three players.
    p = page(2, 1, c);
    EXPECT_EQ(p.total, 3);
    ASSERT_EQ(p.entries.size(), 1u);
    EXPECT_EQ(p.entries[0].player, c);
    EXPECT_EQ(p.you->rank, 1);
    // Nobody has played mode 1, so there is no row for a.
    EXPECT_FALSE(page(1, 10, a).you);
    EXPECT_EQ(page(3, 10, "").total, 1);

    // An operator removed c's best: the database's count of c's bests replaces the board's.
    const std::uint64_t before = page(2, 10, "").version;
    // The replacement gives c the earlier 10 points with sequence number 3 again, which puts c
    // back behind a, who reached the same score first.
    board.replace(c, {{Period::all, 0, 2, c, 10, 3, 3000}});
    p = page(2, 10, c);
    // The page's version has to change with its content, even when the total stays the same.
    EXPECT_NE(p.version, before);
    EXPECT_EQ(p.total, 3);
    EXPECT_EQ(p.you->rank, 3);
    EXPECT_EQ(p.you->score, 10);
    // An empty list of bests takes the player off each mode's board: mode 2 goes from three
    // players to two, and mode 3, where a was alone, to none.
    board.replace(a, {});  // a removed player: on no board
    EXPECT_EQ(page(2, 10, "").total, 2);
    EXPECT_EQ(page(3, 10, "").total, 0);
    EXPECT_FALSE(page(2, 10, a).you);
}

// Many players, taken in one by one and loaded at once, against a plain sort
// of each player's best: the runs split and empty as players improve.
TEST(ScoresBoard, RanksAsAFullSortDoesAtAnySize) {
    // The fixed seed gives the same players and scores on each run, so a failure can be repeated.
    std::mt19937_64 rng(7);
    const int players = 5000;
    std::vector<std::string> ids;
    for (int i = 0; i < players; ++i) {
        char id[40];
        std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012llx", static_cast<unsigned>(rng()),
                      static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
        ids.push_back(id);
    }
    Board added, loaded;
    // With the score negated, the natural order of the pairs is the ranking: (-50, 9) sorts before
    // (-50, 12), the earlier of a tie, and both sort before (-40, 2).
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> best;  // player: -score, seq
    for (std::int64_t seq = 1; seq <= 40000; ++seq) {
        const std::string& player = ids[rng() % players];
        const std::int64_t score = static_cast<std::int64_t>(rng() % 3000);
        added.add({"g", player, 1, score, seq * 1000, seq});
        // A player's first game is stored by try_emplace itself; a later one replaces it only if
        // its pair sorts earlier, meaning a higher score, as sequence numbers only grow.
        auto [it, fresh] = best.try_emplace(player, -score, seq);
        if (!fresh && std::pair{-score, seq} < it->second) it->second = {-score, seq};
    }
    // The second board gets just the finished bests, with the negated scores turned back, and must
    // end up equal to the one that saw all 40000 games.
    for (const auto& [player, key] : best) loaded.load({Period::all, 0, 1, player, -key.first, key.second, key.second * 1000});
    loaded.loaded(0, 0, 40000);
    std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::string>> sorted;
    for (const auto& [player, key] : best) sorted.push_back({key, player});
    std::sort(sorted.begin(), sorted.end());
    for (const Board* board : {&added, &loaded}) {
        // The player at index 1234 lies far below the 100 rows asked for, so the rank has to be
        // found apart from the listed entries. Ranks start at 1, hence 1235.
        const BoardPage top = board->page(1, Period::all, 100, sorted[1234].second, 40000000);
        // The total is compared with the number of players who have a best, which need not be the
        // 5000 ids made.
        ASSERT_EQ(top.total, static_cast<std::int64_t>(sorted.size()));
        for (std::size_t i = 0; i < top.entries.size(); ++i) EXPECT_EQ(top.entries[i].player, sorted[i].second);
        ASSERT_TRUE(top.you);
        EXPECT_EQ(top.you->rank, 1235);
        EXPECT_EQ(top.you->score, -sorted[1234].first.first);
        // Every 97th player is asked for, about fifty in a full list, which covers the whole range
        // of ranks without a page for each player.
        for (std::size_t i = 0; i < sorted.size(); i += 97)
            EXPECT_EQ(board->page(1, Period::all, 1, sorted[i].second, 40000000).you->rank,
                      static_cast<std::int64_t>(i) + 1);
    }
}

// A day from 00:00 UTC, a week from Monday 00:00: a board shows only its own
// period's games, and is empty once that period is over.
TEST(ScoresBoard, KeepsTheDaysAndTheWeeksBoardsApart) {
    // 4 January 2027 is a Monday.
    const std::int64_t monday = 1799020800000, hour = 3600000;
    // Sunday 23:00 still belongs to the week begun on Monday; one millisecond before that Monday
    // belongs to the week before. Thirty hours after Monday's start is Tuesday 06:00, whose day
    // starts at Tuesday 00:00.
    EXPECT_EQ(periodStart(Period::week, monday + 6 * kDayMillis + 23 * hour), monday);
    EXPECT_EQ(periodStart(Period::week, monday - 1), monday - 7 * kDayMillis);
    EXPECT_EQ(periodStart(Period::day, monday + 30 * hour), monday + kDayMillis);
    const std::string a = "00000000-0000-0000-0000-00000000000a", b = "00000000-0000-0000-0000-00000000000b";
    Board board;
    // Asks with no particular player, since only the number of players in the period matters here.
    auto total = [&](Period period, std::int64_t now) { return board.page(2, period, 10, "", now).total; };
    board.add({"g1", a, 2, 10, monday - hour, 1});  // Sunday night
    EXPECT_EQ(total(Period::day, monday - 1), 1);
    EXPECT_EQ(total(Period::week, monday - 1), 1);
    // The same board is asked for a moment one millisecond later, with no game added between: the
    // moment passed in decides which period is shown.
    EXPECT_EQ(total(Period::day, monday), 0);  // Monday: a new day and a new week
    EXPECT_EQ(total(Period::week, monday), 0);
    EXPECT_EQ(total(Period::all, monday), 1);
    board.add({"g2", b, 2, 5, monday + 2 * hour, 2});
    // The game's own time decides its period, not when it was added. Its 99 points must neither
    // appear on Monday's board nor bring Sunday's back.
    board.add({"g0", a, 2, 99, monday - 2 * hour, 3});  // Sunday's, heard late: all time's only
    BoardPage day = board.page(2, Period::day, 10, a, monday + 3 * hour);
    EXPECT_EQ(day.total, 1);
    EXPECT_EQ(day.entries.at(0).player, b);
    // Player a has no game on Monday, so the day's page has no row for a, although the all-time
    // page does.
    EXPECT_FALSE(day.you);
    EXPECT_EQ(board.page(2, Period::all, 10, a, monday + 3 * hour).you->score, 99);
    board.add({"g3", a, 2, 1, monday + kDayMillis, 4});  // Tuesday
    EXPECT_EQ(total(Period::day, monday + kDayMillis), 1);
    // This week b has 5 points and a has 1, so a is second; the 99 from Sunday would have put a
    // first had it leaked in.
    EXPECT_EQ(board.page(2, Period::week, 10, a, monday + kDayMillis).you->rank, 2);
    EXPECT_EQ(total(Period::week, monday + kDayMillis), 2);
}

TEST(ScoresRateLimiter, CountsTheLastMinuteExactly) {
    RateLimiter limit(3);
    const auto t0 = RateLimiter::Clock::now();
    // An answer of 0 means the request is let through and counted; any other is the number of
    // seconds to wait.
    EXPECT_EQ(limit.take("x", t0), 0);
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(10)), 0);
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(20)), 0);
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(30)), 30);  // the first leaves the window at 60 s
    EXPECT_EQ(limit.take("y", t0 + std::chrono::seconds(30)), 0);   // keys apart
    // Half a second is left until 60 s and is rounded up, as an answer of 0 would mean that the
    // request may go ahead.
    EXPECT_EQ(limit.take("x", t0 + std::chrono::milliseconds(59500)), 1);
    // This passes because refused requests are not counted: the window holds only those of 10 s
    // and 20 s, and the one refused at 30 s would otherwise have filled it.
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(60)), 0);
    // By 200 s x has nothing left within the last minute, so the key must start afresh after the
    // purge.
    limit.purge(t0 + std::chrono::seconds(200));
    EXPECT_EQ(limit.take("x", t0 + std::chrono::seconds(200)), 0);

    // Many in one millisecond each count, and leave the minute together.
    RateLimiter busy(1000);
    // 1000 requests 900 ns apart end after 899.1 microseconds, so they lie within a millisecond of
    // each other.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(busy.take("z", t0 + std::chrono::nanoseconds(i * 900)), 0);
    // The wait is 31 and not 30, since the requests leave together a fraction of a millisecond
    // after 60 s and that fraction is rounded up.
    EXPECT_EQ(busy.take("z", t0 + std::chrono::seconds(30)), 31);
    EXPECT_EQ(busy.wait("z", t0 + std::chrono::seconds(60)), 1);  // a fraction of a millisecond is still a wait
    // One millisecond past the minute the whole thousand has left, so a full thousand fits again,
    // and the next one is refused.
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(busy.take("z", t0 + std::chrono::milliseconds(60001)), 0);
    EXPECT_GT(busy.take("z", t0 + std::chrono::milliseconds(60001)), 0);
}

TEST(ScoresSite, ServesOnlyWhatIsInsideItsFolderWithItsTypeAndEncoding) {
    namespace fs = std::filesystem;
    const fs::path top = fs::temp_directory_path() / ("scores-site-" + std::to_string(::getpid()));
    fs::create_directories(top / "site" / "sub");
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
    // The secret lies beside the served folder, not in it, so a path that climbs out by one level
    // would reach a real file and not fail merely because nothing is there.
    write(top / "secret.txt", "no");
    write(top / "site" / "index.html", "<p>");
    write(top / "site" / "game.wasm", "wasm");
    write(top / "site" / "game.wasm.br", "br");
    write(top / "site" / "game.wasm.gz", "gz");
    write(top / "site" / "sub" / "index.html", "sub");
    // The link's name is inside the folder but its target is not, so looking at the path's text
    // alone would let it through.
    fs::create_symlink(top / "secret.txt", top / "site" / "link.txt");
    const Site site((top / "site").string());

    auto found = site.find("/", "");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, "text/html; charset=utf-8");
    EXPECT_FALSE(found->compressible);
    ASSERT_TRUE(site.find("/sub", ""));
    EXPECT_EQ(site.find("/sub", "")->size, 3u);
    // The browser lists br last, yet it is the one chosen when both packed files exist; the type
    // stays that of the unpacked file.
    found = site.find("/game.wasm", "gzip, deflate, br");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->type, "application/wasm");
    EXPECT_EQ(found->encoding, "br");
    // A weight of q=0 means that the encoding is not accepted, so br is passed over although it is
    // named.
    EXPECT_EQ(site.find("/game.wasm", "br;q=0, gzip")->encoding, "gzip");
    EXPECT_EQ(site.find("/game.wasm", "identity")->encoding, "");
    // Packed and plain bytes differ, so they need different tags; with a shared one a cache could
    // take one for the other.
    EXPECT_NE(site.find("/game.wasm", "br")->etag, site.find("/game.wasm", "")->etag);
    // The list climbs out with dots, plain and as %2e in either case, goes through the link, and
    // adds a missing file, an encoded zero byte, a broken escape and a path without its leading
    // slash.
    for (const char* escape : {"/../secret.txt", "/%2e%2e/secret.txt", "/sub/%2E%2E/%2e%2e/secret.txt", "/link.txt",
                               "/nothing", "/index.html%00", "/%zz", "relative", "/sub/../../secret.txt"})
        EXPECT_FALSE(site.find(escape, "")) << escape;
    EXPECT_EQ(Site::typeOf("/a/b.webmanifest"), "application/manifest+json");
    // The dot belongs to the folder's name, not to the file's, so there is no ending to go by and
    // the general type is given.
    EXPECT_EQ(Site::typeOf("/a.b/c"), "application/octet-stream");
    fs::remove_all(top);
}

// While one commit is on its way to disk, the listings that come meanwhile
// wait and go together in the next; each caller hears its own game's fate.
TEST(ScoresGroupCommit, ListsWhatArrivesDuringACommitInOneMore) {
    // A database that holds its first batch back until the test allows it to end, and notes each
    // batch's size. The other members are stubs to satisfy the interface. Its mutex guards the
    // flag, the sizes and the sequence number, which the callers' threads and the test share.
    struct SlowDatabase : Database {
        std::mutex mutex;
        std::condition_variable changed;
        bool firstMayEnd = false;
        std::vector<std::size_t> batches;
        std::int64_t seq = 0;
        const char* kind() const override { return "test"; }
        void migrate() override {}
        std::optional<ListedGame> find(const std::string&) override { return std::nullopt; }
        std::vector<ListingOutcome> listAll(std::vector<Listing>& listings) override {
            std::unique_lock lock(mutex);
            batches.push_back(listings.size());
            changed.notify_all();
            // Only the first batch waits. Waiting releases the mutex, which the test needs in
            // order to see that the batch has arrived and to set the flag.
            if (batches.size() == 1) changed.wait(lock, [&] { return firstMayEnd; });
            // Stands for a commit that fails, so that the test can see where the exception ends
            // up.
            if (listings.front().game.game == "lost") throw DatabaseLost("the disk is gone");
            std::vector<ListingOutcome> outcomes(listings.size());
            for (std::size_t i = 0; i < listings.size(); ++i) {
                // A game already known gets no sequence number; the others are numbered in the
                // order they are listed, and the number is written into the listing itself.
                if (listings[i].game.game == "again") outcomes[i].what = ListingOutcome::What::known;
                else listings[i].game.seq = ++seq;
            }
            return outcomes;
        }
        std::vector<ListedGame> after(std::int64_t, int) override { return {}; }
        std::int64_t bests(std::int64_t, std::int64_t, const std::function<void(const BestGame&)>&) override { return 0; }
        void bestsOf(const std::string&, std::int64_t, std::int64_t, const std::function<void(const BestGame&)>&) override {}
        std::int64_t forgetBests(std::int64_t, std::int64_t) override { return 0; }
        std::vector<KeptGame> exportAfter(std::int64_t, int) override { return {}; }
        std::size_t importGames(const std::vector<KeptGame>&) override { return 0; }
        std::vector<ListedGame> gamesIn(const std::vector<std::int64_t>&) override { return {}; }
        std::vector<Change> changesAfter(std::int64_t, const std::vector<std::int64_t>&) override { return {}; }
        bool change(const std::string&, const std::string&) override { return false; }
        std::vector<std::string> removedPlayers() override { return {}; }
        std::vector<ListedGame> top(int, int) override { return {}; }
        std::optional<std::string> keptRecord(const std::string&) override { return std::nullopt; }
        std::vector<Renamed> renamedAfter(std::int64_t, const std::vector<std::int64_t>&) override { return {}; }
        std::vector<std::string> namedAmong(const std::vector<std::string>&) override { return {}; }
        std::vector<std::string> claimNames(const std::vector<std::pair<std::string, std::string>>&, bool) override {
            return {};
        }
        bool namesFilled() override { return true; }
        void markNamesFilled() override {}
        std::vector<std::string> unnamedPlayers() override { return {}; }
    } db;
    GroupCommit commits(db);
    std::vector<std::thread> callers;
    // The value -1 marks a call that has not answered. Each thread writes only its own element and
    // the vector never grows, so it needs no lock.
    std::vector<int> outcome(6, -1);
    auto call = [&](int i, std::string id) {
        // The index and the id are copied, because call returns, and its parameters end, while the
        // thread may still be running.
        callers.emplace_back([&, i, id] {
            ListedGame g{id, "p", 1, i, 0, 0};
            outcome[static_cast<std::size_t>(i)] = commits.list(g) ? static_cast<int>(g.seq) : 0;
        });
    };
    call(0, "first");
    {
        std::unique_lock lock(db.mutex);
        // The others may start only once the first batch is inside listAll; started sooner, they
        // could join that batch and there would be nothing to wait behind.
        db.changed.wait(lock, [&] { return db.batches.size() == 1; });
    }
    for (int i = 1; i < 5; ++i) call(i, i == 3 ? "again" : "g" + std::to_string(i));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all four wait behind the first
    {
        std::lock_guard lock(db.mutex);
        // The flag is set under the mutex, so the change can't fall between the waiter's look at
        // it and its going to sleep and be missed.
        db.firstMayEnd = true;
    }
    db.changed.notify_all();
    // After the joins no other thread touches the results, so they are read below without the
    // lock.
    for (auto& c : callers) c.join();
    // {1, 4}; a thread that was slow to start, on a loaded machine, may come a commit late.
    ASSERT_GE(db.batches.size(), 2u);
    EXPECT_EQ(db.batches[0], 1u);
    EXPECT_GE(db.batches[1], 2u);
    // The sizes add up to the five games, so none was lost and none was committed twice.
    EXPECT_EQ(std::accumulate(db.batches.begin(), db.batches.end(), std::size_t{0}), 5u);
    EXPECT_EQ(outcome[0], 1);
    EXPECT_EQ(outcome[3], 0);  // its id was listed already
    // Games 1, 2 and 4 get the numbers 2, 3 and 4, but in whatever order their threads came, so
    // only the sum is certain.
    EXPECT_EQ(outcome[1] + outcome[2] + outcome[4], 2 + 3 + 4);
    ListedGame lost{"lost", "p", 1, 0, 0, 0};
    // The database's exception must come out of list in the caller's own thread, so that the
    // caller knows the game was not listed.
    EXPECT_THROW(commits.list(lost), DatabaseLost);
}

// Commits land in any order: a number passed over is asked for until it
// comes, and given up only after reads enough that nothing still writes it.
TEST(ScoresSeqCursor, AwaitsANumberPassedOverUntilItComesOrIsLongGone) {
    // The cursor starts as having read up to 10, so 11 and 12 follow on without a gap, and the
    // jump from 12 to 15 leaves out 13 and 14.
    SeqCursor cursor(10);
    for (const std::int64_t seq : {11, 12, 15, 16}) cursor.saw(seq);
    EXPECT_EQ(cursor.high(), 16);
    EXPECT_EQ(cursor.awaited(), (std::vector<std::int64_t>{13, 14}));
    cursor.aged();
    cursor.saw(14);  // committed late
    EXPECT_EQ(cursor.awaited(), (std::vector<std::int64_t>{13}));
    // Each call stands for one more read in which 13 did not come; after kRounds of them it is no
    // longer asked for.
    for (int i = 0; i < SeqCursor::kRounds; ++i) cursor.aged();
    EXPECT_TRUE(cursor.awaited().empty());  // 13 was taken by a write that failed
    // The jump from 16 passes over twice kMostAwaited numbers, so half of them must be dropped to
    // keep the list within its limit.
    cursor.saw(16 + 1 + static_cast<std::int64_t>(SeqCursor::kMostAwaited) * 2);
    EXPECT_EQ(cursor.awaited().size(), SeqCursor::kMostAwaited);  // the latest only
    // The last number awaited is the one just below the highest seen, which shows that the older
    // half was dropped and not the newer.
    EXPECT_EQ(cursor.awaited().back(), cursor.high() - 1);
}

TEST(ScoresTime, IsWrittenAsTheCalendarSaysInUtc) {
    // The range starts 400 days before 1970 and runs 500 years of 365 days past it. Steps of 13
    // days and 3607 seconds move the date, hour, minute and second together, through leap years
    // and century years such as 2100.
    for (std::int64_t seconds = -86400LL * 400; seconds < 86400LL * 365 * 500; seconds += 86400LL * 13 + 3607) {
        const std::time_t t = static_cast<std::time_t>(seconds);
        std::tm tm{};
        gmtime_r(&t, &tm);
        char want[32];
        std::strftime(want, sizeof want, "%Y-%m-%dT%H:%M:%SZ", &tm);
        // The 999 milliseconds must be cut off, not rounded up, before 1970 too: -1 ms belongs to
        // the second -1, not to 0.
        ASSERT_EQ(isoTime(seconds * 1000 + 999), want) << seconds;
    }
}

// The service writes its replies' fields itself: what it sends is what
// Beast's serializer sends of the same message, for both versions, kept
// alive or not, with and without a body.
TEST(ScoresHttp, WritesTheFieldsAsBeastWould) {
    namespace http = boost::beast::http;
    std::vector<Reply> replies;
    Reply board;
    board.body = R"({"mode":2,"total":0,"entries":[],"you":null})";
    board.headers = {{"Cache-Control", "no-store"}};
    replies.push_back(board);
    Reply busy = errorReply(429, "too many board reads from here; try again in 3 seconds");
    busy.headers = {{"Retry-After", "3"}, {"Access-Control-Allow-Origin", "https://a.example"}, {"Vary", "Origin"}};
    replies.push_back(busy);
    // An answer with status 204 has no body, so its type is cleared and no Content-Type is
    // expected; the same goes for the 304 below.
    Reply options;
    options.status = 204;
    options.type.clear();
    options.headers = {{"Access-Control-Allow-Methods", "GET, HEAD, POST"}, {"Access-Control-Max-Age", "600"}};
    replies.push_back(options);
    Reply unchanged;
    unchanged.status = 304;
    unchanged.type.clear();
    unchanged.headers = {{"ETag", "\"a1\""}};
    replies.push_back(unchanged);
    Reply missing;
    missing.status = 404;
    missing.type = "text/plain; charset=utf-8";
    missing.body = "Not found\n";
    replies.push_back(missing);
    replies.push_back(errorReply(503, "the scores' database can't be reached just now", "no-database"));

    for (const Reply& r : replies)
        for (const unsigned version : {10u, 11u})
            for (const bool keepAlive : {true, false})
                for (const bool head : {false, true}) {
                    // Beast builds the message from the same reply, with the fields set in the
                    // order the service is expected to write them, since the two texts are
                    // compared byte for byte.
                    http::response<http::string_body> res(static_cast<http::status>(r.status), version);
                    res.keep_alive(keepAlive);
                    res.set(http::field::server, "huemunch-scores");
                    if (!r.type.empty()) res.set(http::field::content_type, r.type);
                    // insert keeps a field that is already there, where set would replace it.
                    for (const auto& [name, value] : r.headers) res.insert(name, value);
                    std::ostringstream beast;
                    std::optional<std::size_t> length;
                    if (head) {
                        // An answer to HEAD states the length of the body that GET would get but
                        // sends none, so only the header part is written out.
                        res.content_length(r.body.size());
                        beast << res.base();
                        length = r.body.size();
                    } else {
                        res.body() = r.body;
                        // Statuses 204 and 304 are sent without a Content-Length here. For the
                        // others prepare_payload sets it, and length takes the same value; left
                        // empty, it tells writeReplyHead to write no such field.
                        if (r.status != 204 && r.status != 304) res.prepare_payload(), length = r.body.size();
                        beast << res;
                    }
                    std::string ours;
                    writeReplyHead(ours, r, version, keepAlive, length);
                    // writeReplyHead covers the fields up to the blank line, so the body is added
                    // by hand, except for HEAD.
                    if (!head) ours += r.body;
                    EXPECT_EQ(ours, beast.str()) << r.status << " HTTP " << version << (keepAlive ? " kept" : " closed")
                                                 << (head ? " HEAD" : "");
                }
}

// The log's lines come whole, a few to a write and none past 4 KiB, and
// every one kept is written by the end.
TEST(ScoresAccessLog, WritesWholeLinesAFewAtATime) {
    EXPECT_EQ(AccessLog::line("GET", "/api/v1/boards/2", 200, 0.26), "GET /api/v1/boards/2 200 0.3ms\n");
    EXPECT_EQ(AccessLog::line("POST", "/api/v1/games", 201, 1234.56), "POST /api/v1/games 201 1234.6ms\n");
    EXPECT_EQ(AccessLog::line("-", "-", 431, 0), "- - 431 0.0ms\n");
    // Rounding to one decimal has to carry through the nines: 1999.96 becomes 2000.0.
    EXPECT_EQ(AccessLog::line("GET", "/", 304, 1999.96), "GET / 304 2000.0ms\n");

    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);  // keeps each write apart
    const int lines = 600;
    {
        // The log's life ends with this block, before the reading starts, so that its last lines
        // are written by then.
        AccessLog log(ends[0]);
        for (int i = 0; i < lines; ++i) log.add("GET", "/api/v1/boards/" + std::to_string(i % 3 + 1), 200, i * 0.01);
        log.flush();
        log.add("GET", "/api/v1/health", 200, 0.1);
        // The line added after the flush is still held back here; it can be read below only if the
        // log writes out what it holds when it is destroyed.
        EXPECT_FALSE(log.empty());
    }
    ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
    std::string all;
    int writes = 0;
    char buffer[65536];
    // Each recv takes one write, so counting them counts the writes. Both ends are still open, so
    // the loop ends only because the socket doesn't block: with nothing left, recv returns -1.
    for (ssize_t n; (n = ::recv(ends[1], buffer, sizeof buffer, 0)) > 0; ++writes) {
        EXPECT_LE(n, static_cast<ssize_t>(AccessLog::kWriteBytes));
        // A write that ends in a newline has not cut a line in two.
        EXPECT_EQ(buffer[n - 1], '\n');
        all.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(ends[0]);
    ::close(ends[1]);
    // The 600 lines of the loop and the one added after the flush.
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), lines + 1);
    // Fewer than 30 writes for 601 lines, so lines are gathered rather than written one by one.
    EXPECT_LT(writes, lines / 20);
    const std::string first = "GET /api/v1/boards/1 200 0.0ms\nGET /api/v1/boards/2 200 0.0ms\n";
    // The loop's last line has i = 599: 599 % 3 + 1 is board 3, and 5.99 ms is written as 6.0. The
    // health line follows it, so the order of adding is kept across the flush.
    const std::string last = "GET /api/v1/boards/3 200 6.0ms\nGET /api/v1/health 200 0.1ms\n";
    EXPECT_EQ(all.substr(0, first.size()), first);
    EXPECT_EQ(all.substr(all.size() - last.size()), last);
}
