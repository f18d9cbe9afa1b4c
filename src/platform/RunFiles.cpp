#include "platform/RunFiles.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <thread>

#include "engine/Log.h"
#include "engine/Store.h"

namespace {

namespace fs = std::filesystem;

// A FIFO's other end is most often started in the same breath as the game
// (`huemunch --snapshots f & reader <f`): it gets this long before the wait
// is said.
constexpr auto kPeerGrace = std::chrono::milliseconds(250);

std::string absolute(const std::string& path) {
    std::error_code ec;
    const fs::path made = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return ec ? path : made.string();
}

// `output` would be written over `kept`, a file the run reads or keeps: the
// same regular file, or the same path where neither exists yet (the store
// is made there first).
bool sameFile(const std::string& output, const std::string& kept) {
    struct stat out, in;
    const bool outThere = ::stat(output.c_str(), &out) == 0;
    const bool keptThere = ::stat(kept.c_str(), &in) == 0;
    if (outThere && keptThere) return S_ISREG(in.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
    if (outThere || keptThere) return false;
    return absolute(output) == absolute(kept);
}

bool isFifo(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

std::string RunFiles::storePath(const Options& options) {
    const std::string store = options.store.empty() ? engine::Store::defaultPath() : options.store;
    return store == ":memory:" ? "" : store;
}

std::string RunFiles::overwrites(const Options& options, const std::string& path) {
    if (path.empty()) return "";
    const std::string store = storePath(options);
    if (!store.empty() && sameFile(path, store)) return "the store (" + store + ")";
    if (!options.script.empty() && options.script != "-" && sameFile(path, options.script))
        return "the script (" + options.script + ")";
    return "";
}

bool RunFiles::check(const Options& options, std::string& error) {
    const struct {
        const char* option;
        const std::string& path;
    } outputs[] = {
        {"--record", options.record},
        {"--result", options.result},
        {"--snapshots", options.snapshots},
        {"--screenshots", options.screenshots},
    };
    for (const auto& o : outputs) {
        const std::string what = overwrites(options, o.path);
        if (what.empty()) continue;
        error = std::string("huemunch: ") + o.option + " '" + o.path + "' is " + what +
                ", which writing it would destroy";
        return false;
    }
    return true;
}

std::FILE* RunFiles::openForWriting(const std::string& path, const char* what) {
    if (!isFifo(path)) return std::fopen(path.c_str(), "w");
    // Opening a FIFO to write waits for a reader; without one it would wait
    // unseen for ever. Asked without waiting first, and the wait said.
    const auto until = std::chrono::steady_clock::now() + kPeerGrace;
    int fd = -1;
    for (;;) {
        fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0 && errno == ENXIO) {
        engine::logLine("%s %s is a FIFO with no reader yet; waiting for one", what, path.c_str());
        fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0) return nullptr;
    // Written as a file is: a full FIFO holds the game back rather than
    // losing lines.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "w");
    if (!file) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
    }
    return file;
}

void RunFiles::awaitWriter(int fd, const std::string& path) {
    // Opened without waiting, a FIFO with no writer reads as an empty
    // script. Lines or a writer that has come and gone end the wait.
    pollfd p{fd, POLLIN, 0};
    const int grace = static_cast<int>(kPeerGrace.count());
    int ready = 0;
    do ready = ::poll(&p, 1, grace);
    while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        engine::logLine("--script %s is a FIFO that nothing has written to yet; waiting for a writer",
                        path.c_str());
        do ready = ::poll(&p, 1, -1);
        while (ready < 0 && errno == EINTR);
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}
