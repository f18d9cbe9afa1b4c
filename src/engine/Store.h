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
// waiting to be sent somewhere (outbox(seq, id, body)), oldest first. What a
// damaged file held of these is not carried over to the fresh store.
#include <cstddef>
#include <memory>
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
    // Adds an item under its own id (an id already there is left as it is)
    // and keeps only the newest `keep` items.
    void addToOutbox(const std::string& id, const std::string& body, std::size_t keep);
    // The items, oldest first.
    std::vector<OutboxItem> outbox();
    void removeFromOutbox(const std::string& id);

    // store.sqlite3 in SDL_GetPrefPath's folder for the application's name
    // (AppInfo); "" (memory) without one.
    static std::string defaultPath();

private:
    Store();
    ~Store();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
