/*
 * Tests the store against real files: values across reopening, damaged files, tables of another
 * shape, disks that can't be written, odd keys and a killed writer. The fixture gives each test a
 * temporary folder, and openSaying() opens the store with stderr captured, because how often it
 * speaks is checked as much as what it keeps. Raw is a second SQLite connection that plants
 * trouble or reads what really reached the file. Work that needs a lost privilege, a size limit or
 * a kill runs in a forked child that reports through a pipe or its exit status. Store is one
 * instance per process, so tests close it before they replace its file.
 */
#include "engine/Store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "engine/AppInfo.h"

namespace fs = std::filesystem;
using engine::Store;

namespace {

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces whatever the file held. The stream closes on return, so the bytes are in place when the
// caller opens the store.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    // Text that ends in a newline adds no empty last line: "a\n" gives one line, "a\nb" two and an
    // empty text none. That lets a size of 1 mean exactly one message.
    if (!line.empty()) out.push_back(line);
    return out;
}

// A connection of our own, to look at the file behind the store's back.
class Raw {
public:
    // SQLite creates the file when there is none, which is how tests build a store by hand. It
    // reads nothing yet, so damage shows at the first statement and not here.
    explicit Raw(const fs::path& p) { EXPECT_EQ(sqlite3_open(p.c_str(), &db_), SQLITE_OK); }
    // The close succeeds only with no statement left open, which is why text() and valueOf()
    // finalize theirs before returning.
    ~Raw() { sqlite3_close(db_); }
    void exec(const std::string& sql) {
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
    }
    std::string text(const std::string& sql) {
        sqlite3_stmt* stmt = nullptr;
        // Stays in place when there is no row or the value is NULL, so neither can pass for an
        // empty text.
        std::string out = "<none>";
        EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db_);
        if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
            out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    }
    // The value stored under exactly this key, looked up with a bound key.
    std::string valueOf(const std::string& key) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db_, "SELECT value FROM store WHERE key = ?", -1, &stmt, nullptr);
        // The length is passed along so that a key with a zero byte inside is compared whole;
        // SQLITE_TRANSIENT has SQLite take its own copy.
        sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
        std::string out = "<none>";
        if (sqlite3_step(stmt) == SQLITE_ROW) out = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "huemunch-store-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "store.sqlite3";
    }
    void TearDown() override {
        store().close();
        fs::remove_all(dir);
    }
    static Store& store() { return Store::instance(); }

    // Opens the store and returns what it said on stderr.
    std::string openSaying(bool expectedResult = true) {
        // The capture is ended before the result is checked, so the text can be shown with a
        // failure. Tests that expect the fallback to memory pass false.
        testing::internal::CaptureStderr();
        const bool result = store().open(file);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, expectedResult) << said;
        return said;
    }
    // Lists the main files only. A moved store may bring its -wal and -shm along, and leaving
    // those out makes one moved store count as one.
    std::vector<fs::path> movedAside() const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const auto name = entry.path().filename().string();
            if (name.find(".corrupt-") != std::string::npos && name.find("-wal") == std::string::npos &&
                name.find("-shm") == std::string::npos)
                out.push_back(entry.path());
        }
        // A directory is listed in no fixed order; sorted by name, the stamp in the name puts the
        // latest one last.
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir;
    fs::path file;
};

TEST_F(StoreTest, MissingKeysReadTheirDefaultAndSetsSurviveReopening) {
    EXPECT_EQ(openSaying(), "");
    EXPECT_FALSE(store().inMemory());
    EXPECT_EQ(store().path(), file.string());
    EXPECT_EQ(store().getInteger("high_score"), 0);
    // The read before this one returned 0, so getting 7 here shows that a read does not store its
    // default.
    EXPECT_EQ(store().getInteger("high_score", 7), 7);

    store().setInteger("high_score", 5);
    store().setInteger("high_score", 9);
    store().setInteger("level_explored", -3);
    store().close();
    EXPECT_FALSE(store().isOpen());

    EXPECT_EQ(openSaying(), "");
    EXPECT_EQ(store().getInteger("high_score"), 9);
    EXPECT_EQ(store().getInteger("level_explored", 4), -3);
    // WAL mode is recorded in the file itself, so a fresh connection reports it without having set
    // it.
    EXPECT_EQ(Raw(file).text("PRAGMA journal_mode"), "wal");
}

TEST_F(StoreTest, MemoryStoreOnRequestIsNoFallback) {
    for (const char* name : {"", ":memory:"}) {
        testing::internal::CaptureStderr();
        // True although nothing is on disk: memory was asked for, so this is success and calls for
        // no message. A fallback to memory returns false and says so.
        EXPECT_TRUE(store().open(name));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(store().inMemory());
        store().setInteger("k", 3);
        EXPECT_EQ(store().getInteger("k"), 3);
    }
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(StoreTest, NothingOpenUsesTheFileInTheUsersStateFolder) {
    const char* old = getenv("XDG_STATE_HOME");
    // Copied before setenv, which may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("XDG_STATE_HOME", dir.c_str(), 1);
    const fs::path expected = dir / "huemunch" / "store.sqlite3";
    EXPECT_EQ(Store::defaultPath(), expected.string());

    // Nothing is open here, so this set has to open the default file by itself, folder included.
    store().setInteger("casual_high_score", 12);
    EXPECT_EQ(store().path(), expected.string());
    store().close();
    EXPECT_EQ(Raw(expected).valueOf("casual_high_score"), "12");
    if (old)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

TEST_F(StoreTest, WithoutAnApplicationNameTheStoreStaysInMemoryAndSaysSoUnsigned) {
    const engine::AppInfo game = engine::appInfo();
    // Without a name there is no folder to build a path from, nor a "huemunch: " to put before the
    // message.
    engine::setAppInfo({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(Store::defaultPath(), "");
    const std::string said = testing::internal::GetCapturedStderr();
    // The application info is shared by the whole process, and other tests count on its name in
    // paths and messages.
    engine::setAppInfo(game);
    EXPECT_EQ(said, "store: no application name to keep the store under; keeping it in memory\n");
}

TEST_F(StoreTest, FileThatIsNotADatabaseIsMovedAsideWithItsWalAndShm) {
    // Twice, to see that a second damaged file never takes the first one's name.
    std::vector<std::string> garbage = {std::string(300, '\x5a'), "not a database at all\n"};
    for (size_t round = 0; round < garbage.size(); ++round) {
        store().close();
        // The three files get different contents, so one moved under another's name would show.
        writeFile(file, garbage[round]);
        writeFile(file.string() + "-wal", "wal " + garbage[round]);
        writeFile(file.string() + "-shm", "shm " + garbage[round]);

        const auto said = lines(openSaying());
        ASSERT_EQ(said.size(), 1u);
        const auto moved = movedAside();
        ASSERT_EQ(moved.size(), round + 1);
        const fs::path dest = moved.back();  // later names sort after earlier ones
        EXPECT_EQ(readFile(dest), garbage[round]);
        EXPECT_EQ(readFile(dest.string() + "-wal"), "wal " + garbage[round]);
        // SQLite rebuilds the -shm index as it likes; it only has to travel along.
        EXPECT_TRUE(fs::exists(dest.string() + "-shm"));
        EXPECT_NE(said[0].find("huemunch: store: "), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("to " + dest.string()), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("to " + dest.string() + "-wal"), std::string::npos) << said[0];
        // A date and time in digits, then perhaps a number, which keeps two files moved within the
        // same second apart. The numbered name still sorts after the plain one.
        EXPECT_TRUE(std::regex_search(dest.filename().string(),
                                      std::regex(R"(^store\.sqlite3\.corrupt-\d{8}-\d{6}(-\d+)?$)")))
            << dest;

        EXPECT_FALSE(store().inMemory());
        EXPECT_EQ(store().getInteger("high_score"), 0);
        // 40 in the first round and 41 in the second, so a value left over from the earlier store
        // can't pass for the new one.
        store().setInteger("high_score", 40 + static_cast<int>(round));
        store().close();
        // The store that replaced the garbage has to open again without a word, or the game would
        // report damage at each start.
        EXPECT_EQ(openSaying(), "");
        EXPECT_EQ(store().getInteger("high_score"), 40 + static_cast<int>(round));
    }
    // Read again after the second round, to see that the second file did not replace the first.
    EXPECT_EQ(readFile(movedAside()[0]), garbage[0]);
}

TEST_F(StoreTest, TruncatedDatabaseIsMovedAsideAndAFreshStoreStarts) {
    ASSERT_TRUE(store().open(file));
    // Enough rows to spread the table over many pages, so that cutting the file in half takes real
    // content away.
    for (int i = 0; i < 3000; ++i) store().setInteger("a fairly long key to fill some pages " + std::to_string(i), i);
    store().close();  // checkpoints: everything is in the main file now
    ASSERT_FALSE(fs::exists(file.string() + "-wal"));
    const auto size = fs::file_size(file);
    // The start of the file survives, so it still looks like a database, unlike the garbage above.
    // The extra 100 bytes end it in the middle of a page.
    fs::resize_file(file, size / 2 + 100);

    const auto said = lines(openSaying());
    ASSERT_EQ(said.size(), 1u);
    ASSERT_EQ(movedAside().size(), 1u);
    const fs::path dest = movedAside()[0];
    // The damaged file is kept at the size it was cut to, neither repaired nor shortened further.
    EXPECT_EQ(fs::file_size(dest), size / 2 + 100);
    EXPECT_NE(said[0].find(file.string() + " is damaged"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("to " + dest.string()), std::string::npos) << said[0];

    EXPECT_FALSE(store().inMemory());
    store().setInteger("level_explored", 20);
    EXPECT_EQ(store().getInteger("level_explored"), 20);
    store().close();
    EXPECT_EQ(Raw(file).text("PRAGMA quick_check"), "ok");
    EXPECT_EQ(Raw(file).valueOf("level_explored"), "20");
}

TEST_F(StoreTest, DamageFoundAfterOpeningIsMovedAsideToo) {
    ASSERT_TRUE(store().open(file));
    store().setInteger("high_score", 8);
    // Points the table at a page that does not exist, as a damaged file would.
    {
        Raw raw(file);
        // An open connection keeps the schema it has read until this number changes. Raising it by
        // one makes the store read the schema again and meet the bad page.
        const int version = std::stoi(raw.text("PRAGMA schema_version"));
        raw.exec("PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage=9999 WHERE name='store'; "
                 "PRAGMA schema_version=" + std::to_string(version + 1));
    }
    testing::internal::CaptureStderr();
    // The damage is met inside this read: it returns the caller's default, and by the time it
    // returns the file has been moved aside and a fresh one is in use.
    EXPECT_EQ(store().getInteger("high_score", -1), -1);
    const auto said = testing::internal::GetCapturedStderr();
    ASSERT_EQ(movedAside().size(), 1u) << said;
    EXPECT_NE(said.find("to " + movedAside()[0].string()), std::string::npos) << said;

    EXPECT_FALSE(store().inMemory());
    store().setInteger("high_score", 9);
    store().close();
    // Read from the file at the old path, so the set made after the damage went to disk and not to
    // memory.
    EXPECT_EQ(Raw(file).valueOf("high_score"), "9");
}

TEST_F(StoreTest, FolderThatCantBeWrittenFallsBackToMemoryWithOneMessage) {
    // A regular file where the folder should be: not even root can create in it.
    writeFile(dir / "notAFolder", "x");
    file = dir / "notAFolder" / "store.sqlite3";

    const auto said = lines(openSaying(false));
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("huemunch: store: "), std::string::npos);
    EXPECT_NE(said[0].find(file.string()), std::string::npos);
    EXPECT_NE(said[0].find("memory"), std::string::npos);
    EXPECT_TRUE(store().inMemory());

    testing::internal::CaptureStderr();
    // The one message came with the open; sets made afterwards stay quiet and are kept for the
    // run.
    store().setInteger("classic_high_score", 3);
    store().setInteger("classic_high_score", 4);
    EXPECT_EQ(store().getInteger("classic_high_score"), 4);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A FIFO would hold the game in open() for ever waiting for a writer; a
// device or a folder can't hold a database. Each is one message, and the run
// plays on in memory.
TEST_F(StoreTest, PathThatIsNotARegularFileIsRefusedAndPlaysOnInMemory) {
    const fs::path fifo = dir / "store.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    const std::pair<fs::path, const char*> cases[] = {
        {fifo, "a FIFO"}, {"/dev/null", "a device"}, {dir / "folder", "a folder"}};
    for (const auto& [path, kind] : cases) {
        SCOPED_TRACE(path.string());
        // openSaying() opens whatever `file` names, so each case is put there in turn.
        file = path;
        const auto said = lines(openSaying(false));
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find(path.string() + " is " + kind + ", not a file"), std::string::npos) << said[0];
        EXPECT_TRUE(store().inMemory());
        store().setInteger("high_score", 5);
        EXPECT_EQ(store().getInteger("high_score"), 5);
        store().close();
    }
    // The refusal leaves things as they were: the FIFO is neither moved aside nor replaced, and no
    // file appears in the folder.
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A store table the game did not make would take reads and may turn every
// write down; progress would then be kept neither in the file nor for the run.
TEST_F(StoreTest, TableOfAnotherShapeIsMovedAsideWithItsRowsKept) {
    // Each shape departs from the game's table in one way: an added column, a lost constraint, or
    // a check, trigger or index that may refuse a write.
    const char* const shapes[] = {
        "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL, who TEXT NOT NULL)",
        "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL, note TEXT)",
        "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER)",
        "CREATE TABLE store(key TEXT, value INTEGER NOT NULL)",
        "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL CHECK(value < 4))",
        "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL); "
        "CREATE TRIGGER no BEFORE UPDATE ON store BEGIN SELECT RAISE(ABORT, 'no'); END",
        "CREATE TABLE store(key TEXT PRIMARY KEY, value INTEGER NOT NULL); "
        "CREATE UNIQUE INDEX one ON store(value)",
    };
    for (const char* shape : shapes) {
        SCOPED_TRACE(shape);
        store().close();
        // Starting from an empty folder keeps the count of moved files at one for each shape.
        fs::remove_all(dir);
        fs::create_directory(dir);
        {
            Raw raw(file);
            raw.exec(shape);
            // True for the first shape alone, whose `who` column takes no NULL and so needs a
            // third value in each row.
            const bool third = std::string(shape).find("who") != std::string::npos;
            raw.exec(third ? "INSERT INTO store VALUES('level_explored', 3, 'me'), ('high_score', 2, 'me')"
                           : "INSERT INTO store(key, value) VALUES('level_explored', 3), ('high_score', 2)");
        }
        const auto said = lines(openSaying());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("another shape"), std::string::npos) << said[0];
        EXPECT_NE(said[0].find("2 keys kept"), std::string::npos) << said[0];
        ASSERT_EQ(movedAside().size(), 1u);
        EXPECT_FALSE(store().inMemory());
        EXPECT_EQ(store().getInteger("high_score"), 2);

        testing::internal::CaptureStderr();
        // The old tables would refuse some of this: 5 fails CHECK(value < 4), two rows of 5 break
        // the unique index, and changing a row that exists sets off the trigger. Silence here
        // means the fresh table has none of them.
        store().setInteger("level_explored", 5);
        store().setInteger("high_score", 5);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        store().close();
        EXPECT_EQ(Raw(file).valueOf("level_explored"), "5");
        EXPECT_EQ(openSaying(), "");
        EXPECT_EQ(store().getInteger("level_explored"), 5);
    }
}

// A store that can be read but not written, as for a game run as another
// user than the one whose files they are: the bests show, play goes on in
// memory after one message, and the file keeps every byte.
TEST_F(StoreTest, StoreThatCanOnlyBeReadShowsItsBestsAndStaysAsItIs) {
    ASSERT_TRUE(store().open(file));
    store().setInteger("high_score", 70);
    store().setInteger("level_explored", 9);
    store().close();
    // A WAL file left with its -wal (a run that was killed) as well as one
    // that was closed cleanly.
    {
        Raw raw(file);
        // With automatic checkpoints off, the new row stays in the log while this connection is
        // open, and copying both files now gives what a kill would leave. When Raw closes, the row
        // goes into store.sqlite3, so both files should answer 12.
        raw.exec("PRAGMA wal_autocheckpoint=0; INSERT INTO store VALUES('casual_high_score', 12)");
        for (const char* suffix : {"", "-wal"})
            fs::copy_file(file.string() + suffix, dir / (std::string("killed.sqlite3") + suffix));
    }
    // No file can be made, renamed or deleted in the folder now, which rules out moving the store
    // aside.
    chmod(dir.c_str(), 0555);
    for (const char* name : {"store.sqlite3", "killed.sqlite3"}) {
        SCOPED_TRACE(name);
        const fs::path path = dir / name;
        const std::string before = readFile(path);

        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(out[0]);
            dup2(out[1], 2);
            // Root writes anywhere; as nobody the folder and files are only readable.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
            const bool onFile = store().open(path);
            // Faults add up as bits: 6 would mean that the bests were not read and a set was not
            // kept. They reach 7 at most, so the 10 above stands apart.
            int code = 0;
            if (onFile || !store().inMemory()) code |= 1;
            if (store().getInteger("high_score") != 70 || store().getInteger("level_explored") != 9 ||
                store().getInteger("casual_high_score") != 12)
                code |= 2;
            store().setInteger("high_score", 71);
            if (store().getInteger("high_score") != 71) code |= 4;
            store().close();
            _exit(code);
        }
        // The parent's copy of the write end has to go, or the read below would wait for an end
        // that doesn't come.
        close(out[1]);
        std::string said;
        char buffer[512];
        // Read to the end before waiting for the child: one blocked on a full pipe would not exit.
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not in memory, 2: bests not read, 4: a set not kept\n"
                                          << said;
        const auto message = lines(said);
        ASSERT_EQ(message.size(), 1u) << said;
        EXPECT_NE(message[0].find("won't be saved"), std::string::npos) << said;
        EXPECT_EQ(readFile(path), before);
        EXPECT_TRUE(movedAside().empty());
    }
    // Writable again, so that TearDown can delete what is inside.
    chmod(dir.c_str(), 0755);
}

TEST_F(StoreTest, ValuesOutsideIntRangeAreClamped) {
    ASSERT_TRUE(store().open(file));
    store().close();
    {
        Raw raw(file);
        // Written with SQL because these values don't fit an int, apart from 'edge', which is
        // INT_MAX itself and has to come through unchanged. 9.9e300 is beyond 64 bits too, so
        // SQLite keeps it as a floating-point number.
        raw.exec(
            "INSERT INTO store VALUES('big', 1000000000000), ('small', -1000000000000), "
            "('huge', 9.9e300), ('edge', 2147483647)");
    }
    ASSERT_TRUE(store().open(file));
    EXPECT_EQ(store().getInteger("big"), INT_MAX);
    EXPECT_EQ(store().getInteger("small"), INT_MIN);
    EXPECT_EQ(store().getInteger("huge"), INT_MAX);
    EXPECT_EQ(store().getInteger("edge"), INT_MAX);
}

TEST_F(StoreTest, KeysAreStoredAsPlainText) {
    // Quotes, SQL, LIKE wildcards, non-ASCII letters, an empty key and one with a zero byte. The
    // last is built with its length of 10, since a plain literal would stop after "nul".
    const std::vector<std::string> keys = {
        "it's",   "it''s", "\"high_score\"", "x'); DROP TABLE store; --", "a\" OR \"1\"=\"1", "%_*",
        "ünï ✓",  "",      std::string("nul\0inside", 10),
    };
    ASSERT_TRUE(store().open(file));
    // Each key gets its own number: "it's" holds 100 and "it''s" 101, so two keys falling together
    // would show as a wrong value.
    for (size_t i = 0; i < keys.size(); ++i) store().setInteger(keys[i], static_cast<int>(i) + 100);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(store().getInteger(keys[i]), static_cast<int>(i) + 100) << i;
    // The key stored above has the quotes as part of its name, so the bare name has to be still
    // unset.
    EXPECT_EQ(store().getInteger("high_score"), 0);
    store().close();

    Raw raw(file);
    EXPECT_EQ(raw.text("SELECT count(*) FROM store"), std::to_string(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(raw.valueOf(keys[i]), std::to_string(i + 100)) << i;
}

TEST_F(StoreTest, WriterKilledMidStreamLosesNoCompletedSet) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(pipeFds[0]);
        if (!store().open(file)) _exit(3);
        for (int i = 0; i < 1000000; ++i) {
            store().setInteger("key " + std::to_string(i), i);
            // Reported after the set has returned, so a number the parent reads stands for a set
            // that has to survive.
            if (write(pipeFds[1], &i, sizeof i) != sizeof i) _exit(4);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    int last = -1;
    for (int done; read(pipeFds[0], &done, sizeof done) == sizeof done;) {
        last = done;
        // Sent once, at exactly 300, and the loop reads on: the child may finish more sets before
        // the signal lands, and those count too. The read ends when the child is gone and its end
        // of the pipe closes.
        if (done == 300) kill(child, SIGKILL);
    }
    close(pipeFds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exit by itself would mean that the child failed, or got through its million sets, before
    // the kill.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child status " << status;
    ASSERT_GE(last, 300);

    EXPECT_EQ(openSaying(), "");
    int lost = 0;
    // The default of -1 equals no `i`, so a lost key counts as one. A set that finished but was
    // not reported is not looked at.
    for (int i = 0; i <= last; ++i) lost += store().getInteger("key " + std::to_string(i), -1) != i;
    EXPECT_EQ(lost, 0) << "of " << last + 1 << " completed sets";
}

}  // namespace

namespace {

// What a run of the game keeps beside the integers: the player's id and two
// games waiting to be sent.
void fillBesideTheKeys(Store& store) {
    store.setInteger("classic_high_score", 31);
    store.setText("scores_player", "player-1");
    store.addToOutbox("g1", "{\"game\": \"g1\"}", {});
    store.addToOutbox("g2", "{\"game\": \"g2\"}", {});
}

// Runs `body` in a child with stderr captured; its exit status and what it said.
std::pair<int, std::string> inChild(const std::function<int()>& body) {
    int out[2];
    if (pipe(out) != 0) return {-1, "no pipe"};
    const pid_t child = fork();
    if (child < 0) return {-1, "no fork"};
    if (child == 0) {
        close(out[0]);
        dup2(out[1], 2);
        // _exit skips destructors and exit handlers, so the child doesn't run the parent's test
        // teardown on its way out.
        _exit(body());
    }
    close(out[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal gives 100 plus its number, such as 109 for SIGKILL, so a crash
    // can't pass for the 0 of success.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status), said};
}

}  // namespace

// Whatever the store falls back to, the run keeps the player's id (one name on
// the boards) and the games waiting, which are still sent from where the run
// keeps them; what was moved aside keeps them too.
TEST_F(StoreTest, ThePlayersIdAndOutboxSurviveEveryFallback) {
    const struct {
        const char* name;
        // Makes the store's trouble, before (and after) the store opens.
        std::function<void(const fs::path& dir, const fs::path& file)> before;
        std::function<bool()> after;  // in the child, once open; false: couldn't
        bool inMemory;
        bool movedAside;
        // False for the one case where the store table can't be read back; its best then reads as
        // 0 and not 31.
        bool bestsKept = true;
    } cases[] = {
        {"a file that can only be read",
         [](const fs::path& dir, const fs::path&) { chmod(dir.c_str(), 0555); },
         [] { return geteuid() != 0 || (setgid(65534) == 0 && setuid(65534) == 0); }, true, false},
        {"a disk that fills up",
         nullptr,
         [] {
             // A write past the limit raises this signal, which would end the process; ignored,
             // the write fails with an error the store can see.
             signal(SIGXFSZ, SIG_IGN);
             // From here on no regular file can be written. The child's stderr is a pipe, which
             // the limit doesn't touch, so its message still arrives.
             const rlimit none{0, RLIM_INFINITY};
             return setrlimit(RLIMIT_FSIZE, &none) == 0;
         },
         true, false},
        {"a store table of another shape, moved aside",
         [](const fs::path&, const fs::path& file) {
             Raw raw(file);
             raw.exec("ALTER TABLE store ADD COLUMN who TEXT");
         },
         nullptr, false, true},
        {"damage found after opening",
         nullptr,
         [] {
             Store& store = Store::instance();
             sqlite3* raw = nullptr;
             sqlite3_open(store.path().c_str(), &raw);
             sqlite3_exec(raw, "PRAGMA writable_schema=ON; UPDATE sqlite_master SET rootpage=9999 WHERE name='store'",
                          nullptr, nullptr, nullptr);
             // The store already has the file open, so the changed version is what makes it drop
             // its cached schema and run into the bad page.
             sqlite3_exec(raw, "PRAGMA schema_version=99", nullptr, nullptr, nullptr);
             sqlite3_close(raw);
             return true;
         },
         false, true, false},  // the store table itself is what is lost
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store().close();
        // The first case leaves the folder without write permission, and its contents can't be
        // deleted until that is back.
        chmod(dir.c_str(), 0755);
        fs::remove_all(dir);
        fs::create_directory(dir);
        ASSERT_TRUE(store().open(file));
        fillBesideTheKeys(store());
        store().close();
        if (c.before) c.before(dir, file);
        // The read-only case has to give up root before the store opens; the other cases make
        // their trouble on an open store or before the child starts. It is told by words in its
        // name, so renaming it has to keep them.
        const bool openFirst = std::string(c.name).find("only be read") == std::string::npos;
        auto [code, said] = inChild([&] {
            Store& s = Store::instance();
            if (openFirst && !s.open(file.string())) return 20;
            if (c.after && !c.after()) return 21;
            if (!openFirst) s.open(file.string());
            // A best set now: in the file or, when it can't be, in memory.
            s.setInteger("casual_high_score", 5);
            int bits = 0;
            if (s.inMemory() != c.inMemory) bits |= 1;
            if (s.getText("scores_player") != "player-1") bits |= 2;
            // The order counts as well: the game added first has to be listed first.
            if (s.outboxIds() != std::vector<std::string>{"g1", "g2"} || s.outboxBody("g2") != "{\"game\": \"g2\"}")
                bits |= 4;
            if (s.getInteger("classic_high_score") != (c.bestsKept ? 31 : 0) || s.getInteger("casual_high_score") != 5)
                bits |= 8;
            // Sent, and gone from where the run keeps the outbox.
            s.removeFromOutbox("g1");
            // g2 alone has to be left: the removal works on whichever copy the run is using, in
            // the file or in memory.
            if (s.outboxIds() != std::vector<std::string>{"g2"}) bits |= 16;
            s.close();
            return bits;
        });
        chmod(dir.c_str(), 0755);
        EXPECT_EQ(code, 0) << "1: memory or not, 2: a new player, 4: the outbox lost, 8: the bests, 16: sending\n"
                           << said;
        // Damage found by a write is said as that write's trouble, then as
        // what was done about it.
        EXPECT_EQ(lines(said).size(), c.bestsKept ? 1u : 2u) << said;
        // Falling back to memory moves nothing, so these cases expect no file set aside.
        EXPECT_EQ(movedAside().size(), c.movedAside ? 1u : 0u);
        if (c.movedAside && c.bestsKept) {
            // What was moved aside still holds the player and the games.
            Raw aside(movedAside()[0]);
            EXPECT_EQ(aside.text("SELECT value FROM texts"), "player-1");
            // group_concat joins the ids into one text, so a single row shows both games.
            EXPECT_EQ(aside.text("SELECT group_concat(id) FROM outbox"), "g1,g2");
        }
    }
}

// Texts or an outbox in a table of another shape (an older or newer game's,
// or a hand-edited one) never stop the game nor say so every frame: the table
// is renamed aside once, said once, and what fits goes on in a fresh one.
TEST_F(StoreTest, TextsOrOutboxOfAnotherShapeAreSetAsideOnceAndSaidOnce) {
    const struct {
        const char* sql;
        std::vector<std::string> ids;  // kept in the fresh outbox
        // How many outbox rows could not be carried over. In the first case 'b' has no body, so
        // 'a' and 'c' go on and the count is 1; a table of texts leaves it at 0.
        std::size_t setAside;
    } cases[] = {
        {"CREATE TABLE outbox(id TEXT, body TEXT); INSERT INTO outbox VALUES('a', '{}'), ('b', NULL), ('c', '{}')",
         {"a", "c"}, 1},
        {"CREATE TABLE outbox(seq INTEGER PRIMARY KEY, id TEXT NOT NULL UNIQUE, body TEXT NOT NULL, sent INTEGER "
         "NOT NULL); INSERT INTO outbox VALUES(1, 'a', '{}', 0)",
         {"a"}, 0},
        {"CREATE TABLE outbox(n INTEGER, payload BLOB); INSERT INTO outbox VALUES(1, x'00')", {}, 1},
        {"CREATE TABLE outbox(id TEXT PRIMARY KEY, body TEXT) WITHOUT ROWID; INSERT INTO outbox VALUES('z', '{}')",
         {"z"}, 0},
        {"CREATE TABLE texts(key TEXT, value INTEGER); INSERT INTO texts VALUES('scores_player', 7)", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        store().close();
        fs::remove_all(dir);
        fs::create_directory(dir);
        {
            Raw raw(file);
            raw.exec(c.sql);
        }
        // Taken before opening and subtracted below, so what earlier cases added to the count
        // doesn't matter.
        const std::size_t setAsideBefore = store().outboxSetAside();
        const auto said = lines(openSaying());
        ASSERT_EQ(said.size(), 1u);
        EXPECT_NE(said[0].find("another shape"), std::string::npos) << said[0];
        EXPECT_FALSE(store().inMemory());
        testing::internal::CaptureStderr();
        // Stands for a hundred frames of play: the ids stay the same and the text can be set again
        // and again, with nothing said.
        for (int frame = 0; frame < 100; ++frame) {
            EXPECT_EQ(store().outboxIds(), c.ids);
            store().setText("scores_board_1", "{}");
        }
        store().addToOutbox("new", "{}", {});
        // A new game goes behind those carried over, so the older ones keep their turn.
        EXPECT_EQ(store().outboxIds().back(), "new");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(store().outboxSetAside() - setAsideBefore, c.setAside);
        store().close();
        // Once: the next start finds the game's own tables and says nothing.
        EXPECT_EQ(openSaying(), "");
        // The underscores are escaped because a bare one in LIKE matches any character. One such
        // table after two opens shows that the second start renamed nothing more.
        EXPECT_EQ(Raw(file).text("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name LIKE '%\\_other\\_%' ESCAPE '\\'"), "1");
    }
    store().close();
    // The trouble is settled inside the file, by renaming a table; the file itself keeps its
    // place, and with it the player's other progress.
    EXPECT_TRUE(movedAside().empty());
}
