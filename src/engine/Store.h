#pragma once
// The persistent store: text keys to integers, in one SQLite file.
//
// Table store(key TEXT PRIMARY KEY, value INTEGER NOT NULL), WAL journal,
// synchronous FULL, one autocommit statement per set, bound parameters only, so
// every completed set survives a crash. A missing key reads 0.
// A file that is not a database, is corrupt, or whose store table has any
// other shape, is moved aside (with its -wal and -shm) to a name with a
// timestamp and a fresh store is started with the rows that could be read. A
// file that can be read but not written (or that turns a write down) is read,
// left as it is, and the run plays on with its keys in memory. A path that
// isn't a regular file (a FIFO, a device, a folder) is never opened: the run
// plays on in memory from nothing. Each is said once on stderr.
//
// Beside the integers, in tables of their own that the store table's checks
// don't touch: text values (texts(key, value)) and an outbox of text items
// waiting to be sent somewhere (outbox(seq, id, body)), oldest first, with
// the items that could not be sent set aside (outbox_aside). A texts or
// outbox table of another shape is renamed aside in the same file, once, and
// a fresh one takes its place with the items that could be read from it.
//
// Whatever the store falls back to, the texts and the outbox go with the
// integers: a file that can only be read, a full disk and a damaged file
// moved aside all carry them into the memory or fresh store, so the player
// keeps one id and the games waiting are still sent.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

class Store {
public:
    static Store& instance();

    // Opens (or creates) the store file; "" or ":memory:" keeps it in memory.
    // Closes the file open before. Returns false when it fell back to memory.
    bool open(const std::string& path);
    void close();
    bool isOpen() const;
    bool inMemory() const;
    const std::string& path() const;

    // Both open the default file first if nothing is open.
    int getInteger(const std::string& key, int defaultValue = 0);
    void setInteger(const std::string& key, int value);

    // Text values; a missing key reads "".
    std::string getText(const std::string& key);
    void setText(const std::string& key, const std::string& value);

    struct OutboxItem {
        std::string id;
        std::string body;
    };
    // How much the outbox keeps: the newest items up to `count` of them and
    // up to `bytes` of bodies together. The newest is kept even alone over
    // `bytes`: a game is never refused for being long.
    struct OutboxLimits {
        std::size_t count = 50;
        std::size_t bytes = 1u << 20;
    };
    // Adds an item under its own id (an id already there is left as it is),
    // then drops the oldest beyond the limits. Returns how many were dropped.
    std::size_t addToOutbox(const std::string& id, const std::string& body, OutboxLimits limits);
    // The items' ids, oldest first, without reading their bodies.
    std::vector<std::string> outboxIds();
    // One item's body; nullopt when it is not there (any more).
    std::optional<std::string> outboxBody(const std::string& id);
    // The items, oldest first, bodies and all (for tests and tools).
    std::vector<OutboxItem> outbox();
    void removeFromOutbox(const std::string& id);
    // Takes an item that can never be sent out of the outbox into a place
    // beside it (the newest few are kept there, with why), so it is neither
    // tried for ever nor lost without a trace.
    void setAsideFromOutbox(const std::string& id, const std::string& why);
    // Items the store itself found unreadable and set aside this run.
    std::size_t outboxSetAside() const;

    // store.sqlite3 in the user's state folder for the application's name
    // (AppInfo), a store at the old place moved there first (StoreFolder);
    // "" (memory) without a folder or a name.
    static std::string defaultPath();

private:
    Store();
    ~Store();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
