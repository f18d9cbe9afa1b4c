/*
 * Tests which file the game's store ends up in when an old data folder and a newer state folder
 * are both possible. A fresh temporary folder holds both places for each test, and a forked child
 * leaves a store there with its sets still in the write-ahead log. StoreFolder::settle() then runs
 * with stderr captured, and the store is opened at the chosen path to see whether the values came
 * along. The process has one Store instance, so it is closed before another file is opened.
 */
#include "engine/native/StoreFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/Store.h"
#include "support/CaseName.h"

namespace fs = std::filesystem;
using engine::Store;
using engine::StoreFolder;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class StoreFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "huemunch-folder-XXXXXX").string();
        // mkdtemp writes the name it made over the X's in this same buffer, so `pattern` is the
        // real folder once the call returns.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        places = {(dir / "state" / "huemunch" / "store.sqlite3").string(),
                  (dir / "data" / "huemunch" / "store.sqlite3").string()};
        // The data folder is made here but not the state folder, so settle() has to create that
        // one itself.
        fs::create_directories(dir / "data" / "huemunch");
        // The installed pictures that share the old folder stay where they are.
        std::ofstream(dir / "data" / "huemunch" / "picture.png") << "png";
    }
    void TearDown() override {
        // Closed first, since a test may leave the store open on a file under `dir`.
        Store::instance().close();
        fs::remove_all(dir);
    }

    // A store at `file` as a game killed mid-run leaves it: its latest sets
    // only in the write-ahead log beside it.
    static void leaveKilledStore(const std::string& file, int highScore) {
        fs::create_directories(fs::path(file).parent_path());
        // A separate process can end without closing its store. In this process a close would fold
        // the log into the main file, and the log is what these tests need.
        const pid_t child = fork();
        if (child == 0) {
            Store& store = Store::instance();
            store.close();
            if (!store.open(file)) _exit(2);
            store.setInteger("high_score", highScore);
            store.setInteger("level_explored", 7);
            store.addToOutbox("game-1", "{\"score\": 41}", {});
            _exit(0);  // no close: nothing checkpointed
        }
        int status = 0;
        waitpid(child, &status, 0);
        // An ASSERT leaves this helper, not the test that called it; the test goes on and its
        // later checks fail as well.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // With an empty log the sets would sit in the main file, and a move that forgot the log
        // would pass unnoticed.
        ASSERT_GT(fs::file_size(file + "-wal"), 0u) << "the latest sets are in the log";
    }

    static std::string settleSaying(const StoreFolder::Places& places, std::string& path) {
        testing::internal::CaptureStderr();
        path = StoreFolder::settle(places);
        return testing::internal::GetCapturedStderr();
    }

    // Opening and closing here folds the log into the main file, so comparisons of raw bytes have
    // to come before this call.
    static void expectProgress(const std::string& file, int highScore) {
        Store& store = Store::instance();
        store.close();
        ASSERT_TRUE(store.open(file));
        EXPECT_EQ(store.getInteger("high_score"), highScore);
        EXPECT_EQ(store.getInteger("level_explored"), 7);
        EXPECT_EQ(store.outboxIds(), std::vector<std::string>{"game-1"});
        store.close();
    }

    fs::path dir;
    StoreFolder::Places places;
};

TEST_F(StoreFolderTest, AStoreAtTheOldPlaceMovesWithItsLogAndNothingOfItIsLost) {
    leaveKilledStore(places.data, 120);
    std::string path;
    const std::string said = settleSaying(places, path);
    EXPECT_EQ(path, places.state);
    // The whole output is compared, newline included, so a second message would fail here too.
    EXPECT_EQ(said, "huemunch: store: moved " + places.data + " to " + places.state + "\n");
    EXPECT_FALSE(fs::exists(places.data));
    EXPECT_FALSE(fs::exists(places.data + "-wal"));
    EXPECT_TRUE(fs::exists(dir / "data" / "huemunch" / "picture.png"));
    // Masking with perms::all drops set-gid and similar bits a folder may inherit; what is left
    // has to be read, write and search for the owner, nothing for others.
    EXPECT_EQ(fs::status(fs::path(places.state).parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    expectProgress(path, 120);
    // The next start finds it in place and says nothing.
    EXPECT_EQ(settleSaying(places, path), "");
    EXPECT_EQ(path, places.state);
}

TEST_F(StoreFolderTest, WithAStoreAtBothPlacesTheNewOneIsUsedAndTheOldOneLeftAsItIs) {
    leaveKilledStore(places.state, 300);
    leaveKilledStore(places.data, 120);
    const std::string before = readFile(places.data) + readFile(places.data + "-wal");
    std::string path;
    const std::string said = settleSaying(places, path);
    EXPECT_EQ(path, places.state);
    EXPECT_NE(said.find(places.data), std::string::npos) << said;
    // Compared inside EXPECT_TRUE so that a failure prints the short note and not two binary
    // files.
    EXPECT_TRUE(readFile(places.data) + readFile(places.data + "-wal") == before) << "the old one changed";
    expectProgress(places.state, 300);
    // The old store still answers 120 beside the new one's 300: nothing was merged either way.
    expectProgress(places.data, 120);
}

// One way to make the move fail; `describe` also becomes the name of the test case.
struct Blocked {
    const char* describe;
    // Puts something in the way of the move.
    void (*block)(const fs::path& dir, const StoreFolder::Places& places);
};

class StoreFolderBlockedTest : public StoreFolderTest, public ::testing::WithParamInterface<Blocked> {};

TEST_P(StoreFolderBlockedTest, AMoveThatCantBeMadeKeepsTheOldStoreWholeAndInUse) {
    leaveKilledStore(places.data, 120);
    // The block comes after the store is left, because one of the cases needs the index file the
    // child leaves behind.
    GetParam().block(dir, places);
    std::string path;
    const std::string said = settleSaying(places, path);
    EXPECT_EQ(path, places.data);
    // rfind with position 0 can match at the start and nowhere else, so this asks for a prefix and
    // lets the reason that follows vary.
    EXPECT_EQ(said.rfind("huemunch: store: can't move " + places.data + " to " + places.state, 0), 0u) << said;
    EXPECT_NE(said.find("keeping it where it is"), std::string::npos) << said;
    // The 120 is in the log, so a log stranded at the new place would cost the progress checked
    // next.
    EXPECT_TRUE(fs::exists(places.data + "-wal"));
    expectProgress(places.data, 120);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StoreFolderBlockedTest,
    ::testing::Values(
        Blocked{"the state folder is a file",
                [](const fs::path& dir, const StoreFolder::Places&) { std::ofstream(dir / "state") << "x"; }},
        // The log goes first, then its index, which finds a file of that name
        // in the way: the log goes back.
        Blocked{"another file where the log's index goes",
                [](const fs::path&, const StoreFolder::Places& places) {
                    // Without an index at the old place nothing would meet the file planted below,
                    // and the move would go through.
                    ASSERT_TRUE(fs::exists(places.data + "-shm"));
                    fs::create_directories(fs::path(places.state).parent_path());
                    std::ofstream(places.state + "-shm") << "x";
                }}),
    testing_support::CaseNames{[](const Blocked& b) { return std::string(b.describe); }});

TEST_F(StoreFolderTest, WithoutAnOldStoreTheNewFolderIsMadeQuietly) {
    std::string path;
    EXPECT_EQ(settleSaying(places, path), "");
    EXPECT_EQ(path, places.state);
    EXPECT_TRUE(fs::is_directory(fs::path(places.state).parent_path()));
    EXPECT_FALSE(fs::exists(places.state)) << "the store makes its file itself";

    // A regular file stands where a parent folder is needed, so the state folder can't be made,
    // and the data folder holds no store to fall back on.
    std::ofstream(dir / "blocked") << "x";
    StoreFolder::Places nowhere{(dir / "blocked" / "huemunch" / "store.sqlite3").string(), places.data};
    const std::string said = settleSaying(nowhere, path);
    EXPECT_EQ(path, "") << "in memory";
    EXPECT_NE(said.find("no folder for the store"), std::string::npos) << said;
}

// The places come from the XDG variables: the state folder's only when it is
// an absolute path, the old one wherever the data folder's variable said.
TEST_F(StoreFolderTest, TheGameFindsItsStoreInTheStateFolderAndMovesTheOldOneOnce) {
    const char* names[] = {"HOME", "XDG_STATE_HOME", "XDG_DATA_HOME"};
    std::string saved[3];
    // Tells a variable that was unset from one that was set but empty; `saved` holds an empty
    // string for both.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(names[i]);
        had[i] = v != nullptr;
        saved[i] = v ? v : "";
    }
    setenv("HOME", (dir / "home").c_str(), 1);
    // A relative path has to be passed over, so the state place expected below is the one under
    // HOME.
    setenv("XDG_STATE_HOME", "relative/state", 1);
    unsetenv("XDG_DATA_HOME");
    const auto defaults = StoreFolder::placesOf("huemunch");
    EXPECT_EQ(defaults.state, (dir / "home" / ".local" / "state" / "huemunch" / "store.sqlite3").string());
    EXPECT_EQ(defaults.data, (dir / "home" / ".local" / "share" / "huemunch" / "store.sqlite3").string());

    setenv("XDG_STATE_HOME", (dir / "state").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EXPECT_EQ(StoreFolder::placesOf("huemunch"), places);
    leaveKilledStore(places.data, 120);
    testing::internal::CaptureStderr();
    // The first call makes the move and the second finds it done, so the captured text holds a
    // single message.
    EXPECT_EQ(Store::defaultPath(), places.state);
    EXPECT_EQ(Store::defaultPath(), places.state);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "huemunch: store: moved " + places.data + " to " + places.state + "\n")
        << "said once";
    expectProgress(places.state, 120);
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            setenv(names[i], saved[i].c_str(), 1);
        else
            unsetenv(names[i]);
    }
}

}  // namespace
