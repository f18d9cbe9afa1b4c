#include "engine/native/StoreFolder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/Log.h"

namespace engine {

namespace {

namespace fs = std::filesystem;

// SQLite's files beside a database. They move before it: the write-ahead log
// may hold the player's latest sets, so the database never arrives anywhere
// without it.
constexpr const char* kBeside[] = {"-wal", "-shm", "-journal"};

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string home() {
    if (std::string h = variable("HOME"); !h.empty()) return h;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "";
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

// Makes the folder and those above it that are missing, each private to the
// user. "" when it is there, or why not.
std::string makeFolders(const fs::path& folder) {
    fs::path at;
    for (const auto& part : folder) {
        at /= part;
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST) return at.string() + ": " + std::strerror(errno);
    }
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return folder.string() + ": " + std::strerror(errno);
    if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder";
    return "";
}

// Moves one file, across file systems too, never over one that is there.
// "" when done (or when there is nothing to move), or why not.
std::string moveFile(const std::string& from, const std::string& to) {
    if (!exists(from)) return "";
    if (exists(to)) return to + " is there already";
    if (std::rename(from.c_str(), to.c_str()) == 0) return "";
    if (errno != EXDEV) return std::strerror(errno);
    const std::string part = to + ".moving";
    std::error_code ec;
    if (!fs::copy_file(from, part, fs::copy_options::overwrite_existing, ec) ||
        std::rename(part.c_str(), to.c_str()) != 0) {
        const std::string why = ec ? ec.message() : std::strerror(errno);
        fs::remove(part, ec);
        return why;
    }
    fs::remove(from, ec);
    return "";
}

}  // namespace

StoreFolder::Places StoreFolder::placesOf(const std::string& app) {
    Places places;
    const std::string h = home();
    // The XDG rule: a relative path in the variable is to be ignored.
    std::string state = variable("XDG_STATE_HOME");
    if (state.rfind('/', 0) != 0) state = h.empty() ? "" : h + "/.local/state";
    if (!state.empty()) places.state = (fs::path(state) / app / "store.sqlite3").lexically_normal().string();
    // Where SDL_GetPrefPath put it: the variable whenever it is set.
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string dataHome = data ? data : h.empty() ? "" : h + "/.local/share";
    if (!dataHome.empty()) places.data = (fs::path(dataHome) / app / "store.sqlite3").lexically_normal().string();
    return places;
}

std::string StoreFolder::settle(const Places& places) {
    const bool old = !places.data.empty() && places.data != places.state && exists(places.data);
    if (places.state.empty()) {
        if (old) return places.data;
        logLine("store: no folder for the store (neither XDG_STATE_HOME nor HOME is set); keeping it in memory");
        return "";
    }
    if (exists(places.state)) {
        if (old)
            logLine("store: playing with %s; the store at %s, from before it moved there, is left as it is",
                    places.state.c_str(), places.data.c_str());
        return places.state;
    }
    std::string why = makeFolders(fs::path(places.state).parent_path());
    if (!old) {
        if (why.empty()) return places.state;
        logLine("store: no folder for the store (%s); keeping it in memory", why.c_str());
        return "";
    }

    std::vector<const char*> moved;
    for (const char* suffix : kBeside) {
        if (!why.empty()) break;
        const bool there = exists(places.data + suffix);
        why = moveFile(places.data + suffix, places.state + suffix);
        if (why.empty() && there) moved.push_back(suffix);
    }
    if (why.empty()) why = moveFile(places.data, places.state);
    if (!why.empty()) {
        // What went ahead goes back, so the old store stays whole.
        for (const char* suffix : moved) moveFile(places.state + suffix, places.data + suffix);
        logLine("store: can't move %s to %s (%s); keeping it where it is", places.data.c_str(),
                places.state.c_str(), why.c_str());
        return places.data;
    }
    logLine("store: moved %s to %s", places.data.c_str(), places.state.c_str());
    // Gone with it when nothing else was there (an installed game's pictures may be).
    ::rmdir(fs::path(places.data).parent_path().c_str());
    return places.state;
}

}  // namespace engine
