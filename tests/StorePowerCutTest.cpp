// Power cuts under the store. A killed process loses nothing the kernel
// already holds, so it can't tell a store that syncs from one that doesn't; a
// power cut can. A file system under SQLite records every write and sync and,
// at a chosen point, cuts the power: what was not synced is lost, or the last
// write is torn in half. The files are then put back as a disk would hold them
// and the store reopened: it must open, and every set that had returned must
// be there.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/Store.h"

namespace fs = std::filesystem;
using engine::Store;

namespace {

// What a disk holds of one file, and what has been written since its last
// sync, in order.
struct FileState {
    bool durable = false;  // the file survives a cut (existed, or has been synced)
    std::string synced;    // its bytes at the last sync
    struct Op {
        long serial;
        bool truncate;
        sqlite3_int64 offset;  // the write's offset, or the size cut to
        std::string bytes;
    };
    std::vector<Op> unsynced;
};

// The machine the store runs on: one disk, one power switch.
struct Machine {
    sqlite3_vfs* real = nullptr;
    std::map<std::string, FileState> files;
    long events = 0;   // writes, truncations, syncs and deletions so far
    long cutAt = -1;   // the event before which the power goes; -1: never
    bool off = false;
    bool honourSyncs = true;  // false: a disk that acknowledges syncs and keeps nothing
    long lastWrite = -1;      // serial of the latest write, the one a tear hits

    // Counts one event; false once the power is off.
    bool event() {
        if (off) return false;
        if (events++ == cutAt) {
            off = true;
            return false;
        }
        return true;
    }
};

Machine* machine = nullptr;

struct CutFile {
    sqlite3_file base;
    sqlite3_file* real;  // the real file's state follows this struct
    FileState* state;    // null for files without a name
};

sqlite3_file* realOf(sqlite3_file* f) { return reinterpret_cast<CutFile*>(f)->real; }
FileState* stateOf(sqlite3_file* f) { return reinterpret_cast<CutFile*>(f)->state; }

std::string readAll(sqlite3_file* real) {
    sqlite3_int64 size = 0;
    if (real->pMethods->xFileSize(real, &size) != SQLITE_OK || size <= 0) return {};
    std::string bytes(static_cast<std::size_t>(size), '\0');
    if (real->pMethods->xRead(real, bytes.data(), static_cast<int>(size), 0) != SQLITE_OK) return {};
    return bytes;
}

int cutClose(sqlite3_file* f) {
    sqlite3_file* real = realOf(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int cutRead(sqlite3_file* f, void* out, int n, sqlite3_int64 at) {
    return realOf(f)->pMethods->xRead(realOf(f), out, n, at);
}
int cutWrite(sqlite3_file* f, const void* data, int n, sqlite3_int64 at) {
    if (!machine->event()) return SQLITE_IOERR_WRITE;
    if (FileState* s = stateOf(f)) {
        s->unsynced.push_back({machine->events, false, at, std::string(static_cast<const char*>(data), n)});
        machine->lastWrite = machine->events;
    }
    return realOf(f)->pMethods->xWrite(realOf(f), data, n, at);
}
int cutTruncate(sqlite3_file* f, sqlite3_int64 size) {
    if (!machine->event()) return SQLITE_IOERR_TRUNCATE;
    if (FileState* s = stateOf(f)) s->unsynced.push_back({machine->events, true, size, {}});
    return realOf(f)->pMethods->xTruncate(realOf(f), size);
}
// The real disk is never asked to sync: the recorded state is the disk.
int cutSync(sqlite3_file* f, int) {
    if (!machine->event()) return SQLITE_IOERR_FSYNC;
    FileState* s = stateOf(f);
    if (s && machine->honourSyncs) {
        s->synced = readAll(realOf(f));
        s->durable = true;
        s->unsynced.clear();
    }
    return SQLITE_OK;
}
int cutFileSize(sqlite3_file* f, sqlite3_int64* size) {
    return realOf(f)->pMethods->xFileSize(realOf(f), size);
}
int cutLock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xLock(realOf(f), level); }
int cutUnlock(sqlite3_file* f, int level) { return realOf(f)->pMethods->xUnlock(realOf(f), level); }
int cutCheckReservedLock(sqlite3_file* f, int* out) {
    return realOf(f)->pMethods->xCheckReservedLock(realOf(f), out);
}
int cutFileControl(sqlite3_file* f, int op, void* arg) {
    // A size hint would grow the file behind the record's back.
    if (op == SQLITE_FCNTL_SIZE_HINT) return SQLITE_NOTFOUND;
    return realOf(f)->pMethods->xFileControl(realOf(f), op, arg);
}
int cutSectorSize(sqlite3_file* f) { return realOf(f)->pMethods->xSectorSize(realOf(f)); }
// Promise nothing beyond what every disk gives.
int cutDeviceCharacteristics(sqlite3_file*) { return 0; }
int cutShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
    return realOf(f)->pMethods->xShmMap(realOf(f), region, size, extend, out);
}
int cutShmLock(sqlite3_file* f, int offset, int n, int flags) {
    return realOf(f)->pMethods->xShmLock(realOf(f), offset, n, flags);
}
void cutShmBarrier(sqlite3_file* f) { realOf(f)->pMethods->xShmBarrier(realOf(f)); }
int cutShmUnmap(sqlite3_file* f, int deleteFlag) {
    return realOf(f)->pMethods->xShmUnmap(realOf(f), deleteFlag);
}

const sqlite3_io_methods cutMethods = {
    2,  // no memory mapping: every read and write passes here
    cutClose, cutRead, cutWrite, cutTruncate, cutSync, cutFileSize, cutLock, cutUnlock,
    cutCheckReservedLock, cutFileControl, cutSectorSize, cutDeviceCharacteristics,
    cutShmMap, cutShmLock, cutShmBarrier, cutShmUnmap, nullptr, nullptr,
};

int cutOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* f = reinterpret_cast<CutFile*>(file);
    f->base.pMethods = nullptr;
    f->real = reinterpret_cast<sqlite3_file*>(f + 1);
    f->state = nullptr;
    sqlite3_vfs* real = machine->real;
    bool existed = false;
    if (name) {
        int found = 0;
        real->xAccess(real, name, SQLITE_ACCESS_EXISTS, &found);
        existed = found != 0;
    }
    const int rc = real->xOpen(real, name, f->real, flags, outFlags);
    if (rc != SQLITE_OK) return rc;
    f->base.pMethods = &cutMethods;
    if (name) {
        auto [it, fresh] = machine->files.try_emplace(name);
        if (fresh && existed) {
            it->second.durable = true;
            it->second.synced = readAll(f->real);
        }
        f->state = &it->second;
    }
    return SQLITE_OK;
}
// A deletion is on the disk at once (SQLite syncs the folder after it).
int cutDelete(sqlite3_vfs*, const char* name, int) {
    if (!machine->event()) return SQLITE_IOERR_DELETE;
    machine->files[name] = FileState{};
    return machine->real->xDelete(machine->real, name, 0);
}
int cutAccess(sqlite3_vfs*, const char* name, int flags, int* out) {
    return machine->real->xAccess(machine->real, name, flags, out);
}
int cutFullPathname(sqlite3_vfs*, const char* name, int n, char* out) {
    return machine->real->xFullPathname(machine->real, name, n, out);
}
int cutRandomness(sqlite3_vfs*, int n, char* out) {
    return machine->real->xRandomness(machine->real, n, out);
}
int cutSleep(sqlite3_vfs*, int us) { return machine->real->xSleep(machine->real, us); }
int cutCurrentTime(sqlite3_vfs*, double* out) { return machine->real->xCurrentTime(machine->real, out); }
int cutGetLastError(sqlite3_vfs*, int n, char* out) {
    return machine->real->xGetLastError(machine->real, n, out);
}
int cutCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out) {
    return machine->real->xCurrentTimeInt64(machine->real, out);
}

// The image of one file on the disk after the cut: what was synced, and with
// a tear, also every later write, the last one only half.
std::optional<std::string> afterCut(const FileState& s, bool tear, long lastWrite) {
    if (!tear) return s.durable ? std::optional<std::string>(s.synced) : std::nullopt;
    if (!s.durable && s.unsynced.empty()) return std::nullopt;
    std::string bytes = s.synced;
    for (const FileState::Op& op : s.unsynced) {
        if (op.truncate) {
            bytes.resize(static_cast<std::size_t>(op.offset));
            continue;
        }
        std::string data = op.bytes;
        if (op.serial == lastWrite) data.resize(data.size() / 2 / 512 * 512);
        const auto end = static_cast<std::size_t>(op.offset) + data.size();
        if (bytes.size() < end) bytes.resize(end, '\0');
        std::memcpy(bytes.data() + op.offset, data.data(), data.size());
    }
    return bytes;
}

class StorePowerCutTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "huemunch-cut-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        file = dir / "store.sqlite3";

        vfs.iVersion = 2;
        vfs.szOsFile = static_cast<int>(sizeof(CutFile)) + sqlite3_vfs_find("unix")->szOsFile;
        vfs.mxPathname = sqlite3_vfs_find("unix")->mxPathname;
        vfs.zName = "powercut";
        vfs.xOpen = cutOpen;
        vfs.xDelete = cutDelete;
        vfs.xAccess = cutAccess;
        vfs.xFullPathname = cutFullPathname;
        vfs.xRandomness = cutRandomness;
        vfs.xSleep = cutSleep;
        vfs.xCurrentTime = cutCurrentTime;
        vfs.xGetLastError = cutGetLastError;
        vfs.xCurrentTimeInt64 = cutCurrentTimeInt64;
    }
    void TearDown() override {
        Store::instance().close();
        sqlite3_vfs_unregister(&vfs);
        machine = nullptr;
        fs::remove_all(dir);
    }

    struct Outcome {
        long events = 0;
        bool opened = true;     // the store opened on its file, saying nothing
        std::string lost;       // the first set that had returned and is gone
    };

    // The player's progress over two runs of the game, with the power cut
    // before event `cutAt`; then the disk as it was left, and the store
    // opened once more.
    Outcome play(long cutAt, bool tear, bool honourSyncs) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        Machine m;
        m.real = sqlite3_vfs_find("unix");
        m.cutAt = cutAt;
        m.honourSyncs = honourSyncs;
        machine = &m;
        sqlite3_vfs_register(&vfs, 1);

        const char* const keys[] = {"high_score", "classic_high_score", "casual_high_score",
                                    "level_explored"};
        std::map<std::string, int> kept;  // what returned sets stored
        std::optional<std::pair<std::string, int>> inFlight;
        testing::internal::CaptureStderr();
        int value = 0;
        for (int run = 0; run < 2 && !m.off; ++run) {
            Store::instance().open(file.string());
            for (int i = 0; i < 16 && !m.off; ++i) {
                const std::string key = keys[(value * 7 + 3) % 4];
                ++value;
                Store::instance().setInteger(key, value);
                if (m.off)
                    inFlight = {key, value};
                else
                    kept[key] = value;
            }
            Store::instance().close();
        }
        testing::internal::GetCapturedStderr();  // what the dying store said

        // The disk after the cut; the -shm index lived in memory only.
        for (const auto& [path, state] : m.files) {
            const auto bytes = afterCut(state, tear, m.lastWrite);
            if (bytes)
                std::ofstream(path, std::ios::binary | std::ios::trunc) << *bytes;
            else
                fs::remove(path);
        }
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().string().ends_with("-shm")) fs::remove(entry.path());

        // The power back on, a disk that knows nothing of before (and syncs
        // in the record only, so the test costs no real syncs).
        Outcome outcome;
        outcome.events = m.events;
        Machine rebooted;
        rebooted.real = m.real;
        machine = &rebooted;
        testing::internal::CaptureStderr();
        const bool onFile = Store::instance().open(file.string());
        const std::string said = testing::internal::GetCapturedStderr();
        outcome.opened = onFile && !Store::instance().inMemory() && said.empty();
        for (const char* key : keys) {
            const int now = Store::instance().getInteger(key, 0);
            const auto it = kept.find(key);
            const int want = it == kept.end() ? 0 : it->second;
            const bool flying = inFlight && inFlight->first == key && inFlight->second == now;
            if (now != want && !flying && outcome.lost.empty())
                outcome.lost = std::string(key) + " is " + std::to_string(now) + ", was set to " +
                               std::to_string(want);
        }
        Store::instance().close();
        sqlite3_vfs_unregister(&vfs);
        machine = nullptr;
        return outcome;
    }

    struct Sweep {
        int cuts = 0;
        int unopened = 0;
        int losing = 0;
        std::string first;  // the first fault, for the message
    };

    // Every event of the two runs as a cut point, once dropping what was not
    // synced and once tearing the last write.
    Sweep sweep(bool honourSyncs) {
        Sweep s;
        const long events = play(-1, false, honourSyncs).events;
        for (long at = 0; at < events; ++at) {
            for (const bool tear : {false, true}) {
                const Outcome o = play(at, tear, honourSyncs);
                ++s.cuts;
                if (!o.opened) ++s.unopened;
                if (!o.lost.empty()) ++s.losing;
                if ((!o.opened || !o.lost.empty()) && s.first.empty())
                    s.first = "cut before event " + std::to_string(at) + (tear ? " (torn)" : "") + ": " +
                              (o.opened ? o.lost : "the store did not open cleanly");
            }
        }
        return s;
    }

    sqlite3_vfs vfs{};
    fs::path dir;
    fs::path file;
};

TEST_F(StorePowerCutTest, NoCutLosesASetThatHadReturned) {
    const Sweep s = sweep(true);
    EXPECT_GE(s.cuts, 200);
    EXPECT_EQ(s.unopened, 0) << s.first;
    EXPECT_EQ(s.losing, 0) << s.first;
    std::printf("power cuts: %d cut points, %d did not open, %d lost a set\n", s.cuts, s.unopened, s.losing);
}

// The same cuts on a disk that drops what it was told to sync: had the store
// not synced, this is what it would lose. A test that passed here would
// catch nothing.
TEST_F(StorePowerCutTest, ADiskThatKeepsNoSyncLosesSets) {
    const Sweep s = sweep(false);
    EXPECT_GT(s.losing, 0);
    std::printf("without syncs: %d cut points, %d did not open, %d lost a set (%s)\n", s.cuts, s.unopened,
                s.losing, s.first.c_str());
}

// A disk that stops taking writes in the middle of a run (full, failing):
// the run says so once and keeps its progress in memory; the file keeps
// everything set before.
TEST_F(StorePowerCutTest, ADiskThatStopsWritingKeepsTheRunsProgressInMemory) {
    Machine m;
    m.real = sqlite3_vfs_find("unix");
    machine = &m;
    sqlite3_vfs_register(&vfs, 1);
    ASSERT_TRUE(Store::instance().open(file.string()));
    Store::instance().setInteger("high_score", 10);
    m.cutAt = m.events;  // the writes from here on fail

    testing::internal::CaptureStderr();
    Store::instance().setInteger("high_score", 20);
    Store::instance().setInteger("level_explored", 4);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Store::instance().getInteger("high_score"), 20);
    EXPECT_EQ(Store::instance().getInteger("level_explored"), 4);
    EXPECT_TRUE(Store::instance().inMemory());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("won't be saved"), std::string::npos) << said;
    Store::instance().close();

    Machine rebooted;
    rebooted.real = m.real;
    machine = &rebooted;
    EXPECT_TRUE(Store::instance().open(file.string()));
    EXPECT_EQ(Store::instance().getInteger("high_score"), 10);
    Store::instance().close();
    sqlite3_vfs_unregister(&vfs);
    machine = nullptr;
}

}  // namespace
