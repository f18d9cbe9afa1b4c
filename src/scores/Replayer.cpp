#include "scores/Replayer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <sstream>
#include <thread>
#include <vector>

#include "replay/native/ReplayChild.h"
#include "replay/native/ReplayRequest.h"
#include "replay/RunResult.h"
#include "scores/ReplayWorkers.h"

namespace scores {

namespace {

// A private folder for one replay, removed with everything in it.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/huemunch-scores-XXXXXX";
        // mkdtemp replaces the X's in the string's own buffer, so `pattern` then holds the real
        // name. On failure path_ stays empty, which callers test before they use the folder.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        // The error_code overload reports a failed removal there instead of throwing, which a
        // destructor must not do.
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// What a replay's folder is given; anything else in it after a replay is the
// replay's own doing.
constexpr std::string_view kGiven[] = {"record.txt", "result.json", "stderr.txt"};

// Whether `folder` holds nothing but the files a replay is given.
bool onlyGiven(const std::string& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool only = true;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        only = entry->d_type == DT_REG && std::find(std::begin(kGiven), std::end(kGiven), name) != std::end(kGiven);
        if (!only) break;
    }
    ::closedir(dir);
    return only;
}

bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    // Flushing before the test makes a failed write, such as on a full disk, show up in the result
    // instead of being lost when the stream closes.
    return static_cast<bool>(out.flush());
}

std::string readFile(const std::string& path, std::size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    // gcount is what was really read: a missing file gives "", and a longer one is cut at `limit`.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The first line of `text`, printable ASCII only, at most 200 characters.
std::string firstLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n' || out.size() >= 200) break;
        // Dropped bytes don't count towards the 200, and a text that starts with a newline gives
        // "".
        if (c >= 0x20 && c < 0x7f) out += c;
    }
    return out;
}

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    ::setrlimit(resource, &limit);
}

// Runs argv[0] with `argv` in `folder`, its stdout into `out` (or nowhere)
// and its stderr into `err`, and waits at most `limits.wallSeconds`.
ChildEnd run(const std::vector<std::string>& args, const std::string& folder, int outFd, int errFd,
          const ReplayLimits& limits) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // The game sees its own home in the folder: nothing of this machine's
    // user, and no store but the one it is given.
    std::vector<std::string> env = gameEnvironment();
    env.push_back("HOME=" + folder);
    env.push_back("XDG_DATA_HOME=" + folder);
    env.push_back("XDG_STATE_HOME=" + folder);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const rlim_t cpu = static_cast<rlim_t>(std::ceil(limits.cpuSeconds));

    ChildEnd child;
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (devNull >= 0) ::close(devNull);
        return child;
    }
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec.
        ::setpgid(0, 0);
        setLimit(RLIMIT_CPU, cpu, cpu + 1);
        if (limits.memoryBytes) setLimit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
        setLimit(RLIMIT_FSIZE, 64 << 20, 64 << 20);
        setLimit(RLIMIT_CORE, 0, 0);
        ::dup2(devNull, 0);
        ::dup2(outFd >= 0 ? outFd : devNull, 1);
        ::dup2(errFd >= 0 ? errFd : devNull, 2);
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    child.started = true;
    if (devNull >= 0) ::close(devNull);

    const ReplayChild ended = ReplayChild::await(
        pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long>(limits.wallSeconds * 1000)));
    child.timedOut = ended.timedOut;
    child.status = ended.status;
    return child;
}

}  // namespace

// The pool is built from the members, because the parameters have been moved from by then. This
// relies on game_ and resources_ being declared before workers_.
Replayer::Replayer(std::string game, std::string resources, ReplayLimits limits, std::size_t workers)
    : game_(std::move(game)),
      resources_(std::move(resources)),
      limits_(limits),
      workers_(std::make_shared<ReplayWorkers>(game_, resources_, workers)) {}

std::optional<std::string> Replayer::rulesOf(const std::string& game, std::string& error) {
    TempFolder folder;
    if (folder.path().empty()) {
        error = "can't make a temporary folder";
        return std::nullopt;
    }
    const std::string outPath = folder.path() + "/version.txt";
    // If the file can't be opened, run() sends the output to /dev/null, and the empty read below
    // ends in the "names no rules id" error.
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ReplayLimits limits;
    limits.cpuSeconds = 10;
    limits.memoryBytes = 0;
    const ChildEnd child = run({game, "--version"}, folder.path(), out, -1, limits);
    if (out >= 0) ::close(out);
    // A run killed at its time limit is normally caught here too: its status then holds a signal,
    // so WIFEXITED is false.
    if (!child.started || !WIFEXITED(child.status) || WEXITSTATUS(child.status) != 0) {
        error = game + " --version didn't run";
        return std::nullopt;
    }
    std::istringstream lines(readFile(outPath, 4096));
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    if (second.rfind("rules ", 0) != 0) {
        error = game + " --version names no rules id";
        return std::nullopt;
    }
    // Six characters are the prefix "rules ": the line "rules abc" gives "abc".
    return second.substr(6);
}

std::string Replayer::folderProblem() {
    TempFolder folder;
    if (folder.path().empty()) return "the service can't make a folder to replay in";
    return "";
}

ReplayLimits Replayer::limitsFor(std::uint64_t steps) const {
    ReplayLimits limits = limits_;
    const double hours = static_cast<double>(steps) / (60.0 * 60 * 60);
    limits.cpuSeconds = limits_.cpuSeconds + hours * limits_.cpuSecondsPerHour;
    // The wall clock allows for a machine that is busy with other replays.
    limits.wallSeconds = std::max(limits_.wallSeconds, limits.cpuSeconds * 3);
    return limits;
}

ReplayOutcome Replayer::replay(const std::string& record, std::uint64_t steps) const {
    ReplayOutcome outcome;
    auto trouble = [&](std::string reason, std::string why) {
        outcome.reason = std::move(reason);
        outcome.problem = std::move(why);
        outcome.trouble = true;
        return outcome;
    };
    auto refused = [&](std::string reason, std::string why) {
        outcome.reason = std::move(reason);
        outcome.problem = std::move(why);
        return outcome;
    };
    const ReplayLimits limits = limitsFor(steps);
    // The replays of one thread, one after another, share a private folder
    // while it holds nothing but what each is given: making and removing a
    // folder and its files for every replay cost more of the replays'
    // processors than the checks before a replay. One that leaves anything
    // else takes the folder with it.
    thread_local std::unique_ptr<TempFolder> kept;
    std::unique_ptr<TempFolder> folder = std::move(kept);
    if (!folder) folder = std::make_unique<TempFolder>();
    struct KeptIfClean {
        std::unique_ptr<TempFolder>& folder;
        ~KeptIfClean() {
            if (!folder->path().empty() && onlyGiven(folder->path())) kept = std::move(folder);
        }
    } keepIfClean{folder};
    const std::string& dir = folder->path();
    if (dir.empty()) return trouble("no-replay-folder", "the service can't make a folder to replay in");
    if (!writeFile(dir + "/record.txt", record))
        return trouble("no-replay-folder", "the service can't write the recording to replay it");
    // The last replay's result and messages are not this one's.
    for (const char* file : {"/result.json", "/stderr.txt"})
        if (::truncate((dir + file).c_str(), 0) != 0 && errno != ENOENT)
            return trouble("no-replay-folder", "the service can't empty the folder to replay in");
    // The replay's store is in memory: nothing it does is written to a disk.
    const std::string store(ReplayRequest::kMemoryStore);
    std::vector<std::string> args = {game_,   "--headless", "--script", dir + "/record.txt",
                                      "--store", store, "--result", dir + "/result.json"};
    if (!resources_.empty()) {
        args.push_back("--resources");
        args.push_back(resources_);
    }
    const std::string errPath = dir + "/stderr.txt";
    std::optional<ChildEnd> ended =
        workers_->run({dir, dir + "/record.txt", store, dir + "/result.json", errPath}, limits);
    if (!ended) {
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ended = run(args, dir, -1, err, limits);
        if (err >= 0) ::close(err);
    }
    const ChildEnd& child = *ended;

    const std::string seconds = std::to_string(static_cast<int>(std::ceil(limits.cpuSeconds)));
    if (!child.started) return trouble("replay-unavailable", "the service can't start a replay just now");
    if (child.timedOut)
        return trouble("replay-timeout", "the replay didn't end in " +
                                             std::to_string(static_cast<int>(limits.wallSeconds)) + " s");
    if (WIFSIGNALED(child.status)) {
        const int sig = WTERMSIG(child.status);
        // Processor time is the recording's to spend; anything else that
        // stops a replay (a memory limit set too low, a host killing it) is
        // the service's trouble.
        if (sig == SIGXCPU || sig == SIGKILL)
            return refused("replay-cpu", "the replay used up its " + seconds + " s of processor time");
        return trouble("replay-crashed", std::string("the replay stopped on signal ") + std::to_string(sig) + " (" +
                                             ::strsignal(sig) + ")");
    }
    if (WEXITSTATUS(child.status) == 2)
        return refused("script-refused", "the game refused the recording: " + firstLine(readFile(errPath, 4096)));
    if (WEXITSTATUS(child.status) != 0)
        return trouble("replay-failed", "the replay ended with status " + std::to_string(WEXITSTATUS(child.status)));

    const auto result = RunResult::parse(readFile(dir + "/result.json", 1 << 16));
    if (!result) return trouble("replay-failed", "the replay left no result");
    outcome.rules = result->rules;
    outcome.steps = result->steps;
    outcome.lastGame = result->lastGame;
    return outcome;
}

}  // namespace scores
