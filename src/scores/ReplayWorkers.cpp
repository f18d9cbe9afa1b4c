#include "scores/ReplayWorkers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "replay/native/ReplayRequest.h"

namespace scores {

namespace {

using Clock = std::chrono::steady_clock;

// A worker is given this long to say it is ready, and this long past a
// replay's own wall-clock limit (which it enforces) to answer.
constexpr auto kStartTime = std::chrono::seconds(10);
constexpr auto kAnswerGrace = std::chrono::seconds(5);
// After a worker fails to start, replays go the fork/exec way this long.
constexpr auto kRetryAfter = std::chrono::seconds(10);

bool writeAll(int fd, const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::vector<std::string> gameEnvironment() {
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy",
                                    "LC_ALL=C"};
    // What an installed game may need to find its library, and a sanitizer build's settings.
    for (const char* name : {"LD_LIBRARY_PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    return env;
}

struct ReplayWorkers::Worker {
    pid_t pid = -1;
    int in = -1;   // its requests
    int out = -1;  // its answers
    std::string buffer;
    bool lost = false;

    ~Worker() {
        if (in >= 0) ::close(in);
        if (out >= 0) ::close(out);
        if (pid > 0) {
            // Its replay, if any, dies with it.
            ::kill(pid, SIGKILL);
            while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // The next line it writes, or nothing if it ended or said nothing by `deadline`.
    std::optional<std::string> readLine(Clock::time_point deadline) {
        for (;;) {
            if (const auto end = buffer.find('\n'); end != std::string::npos) {
                std::string line = buffer.substr(0, end);
                buffer.erase(0, end + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return std::nullopt;
            pollfd p{out, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(std::min<long>(left, 1000)));
            if (ready < 0 && errno != EINTR) return std::nullopt;
            if (ready <= 0) continue;
            char chunk[512];
            const ssize_t n = ::read(out, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0 || buffer.size() > 4096) {
                lost = true;
                return std::nullopt;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }
};

ReplayWorkers::ReplayWorkers(std::string game, std::string resources, std::size_t size)
    : game_(std::move(game)), resources_(std::move(resources)), size_(size) {}

ReplayWorkers::~ReplayWorkers() = default;

std::unique_ptr<ReplayWorkers::Worker> ReplayWorkers::start() const {
    int toWorker[2], fromWorker[2];
    if (::pipe2(toWorker, O_CLOEXEC) != 0) return nullptr;
    if (::pipe2(fromWorker, O_CLOEXEC) != 0) {
        ::close(toWorker[0]);
        ::close(toWorker[1]);
        return nullptr;
    }
    std::vector<std::string> args = {game_, "--replay-worker"};
    if (!resources_.empty()) {
        args.push_back("--resources");
        args.push_back(resources_);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = gameEnvironment();
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t service = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. The worker dies
        // with the service, and a terminal's signals are the service's alone.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != service) ::_exit(126);
        ::setpgid(0, 0);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::dup2(toWorker[0], 0);
        ::dup2(fromWorker[1], 1);
        ::syscall(SYS_close_range, 3u, ~0u, 0u);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(toWorker[0]);
    ::close(fromWorker[1]);
    auto worker = std::make_unique<Worker>();
    worker->in = toWorker[1];
    worker->out = fromWorker[0];
    if (pid < 0) return nullptr;
    worker->pid = pid;
    const auto ready = worker->readLine(Clock::now() + kStartTime);
    if (!ready || ReplayAnswer::parse(*ready).kind != ReplayAnswer::Kind::Ready) return nullptr;
    return worker;
}

std::unique_ptr<ReplayWorkers::Worker> ReplayWorkers::take(bool& fresh) {
    {
        std::lock_guard lock(mutex_);
        if (size_ == 0) return nullptr;
        fresh = idle_.empty();
        if (!fresh) {
            auto worker = std::move(idle_.back());
            idle_.pop_back();
            return worker;
        }
        if (Clock::now() < retryAt_) return nullptr;
    }
    auto worker = start();
    if (!worker) {
        std::lock_guard lock(mutex_);
        if (Clock::now() >= retryAt_)
            std::fprintf(stderr, "huemunch-scores: %s --replay-worker didn't start: replaying the slow way for %lld s\n",
                         game_.c_str(), static_cast<long long>(kRetryAfter.count()));
        retryAt_ = Clock::now() + kRetryAfter;
    }
    return worker;
}

void ReplayWorkers::giveBack(std::unique_ptr<Worker> worker) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < size_) idle_.push_back(std::move(worker));
}

std::optional<ChildEnd> ReplayWorkers::run(const ReplayFiles& files, const ReplayLimits& limits) {
    const auto wallMs = static_cast<long long>(std::ceil(limits.wallSeconds * 1000));
    ReplayRequest asked;
    asked.folder = files.folder;
    asked.script = files.script;
    asked.store = files.store;
    asked.result = files.result;
    asked.errors = files.errors;
    asked.cpu = static_cast<std::uint64_t>(std::ceil(limits.cpuSeconds));
    asked.memory = limits.memoryBytes;
    asked.files = std::uint64_t{64} << 20;
    asked.wallMs = static_cast<std::uint64_t>(wallMs);
    const std::string request = asked.line();
    // A worker found dead (killed while idle, or during this replay) is
    // replaced; a replay reaches the same end however often it runs. A
    // fresh worker that fails too leaves the replay to the caller.
    for (bool fresh = false; !fresh;) {
        auto worker = take(fresh);
        if (!worker) return std::nullopt;
        if (!writeAll(worker->in, request)) continue;
        const auto answer = worker->readLine(Clock::now() + std::chrono::milliseconds(wallMs) + kAnswerGrace);
        if (!answer) {
            if (worker->lost) continue;
            // A worker that misses its own deadline is killed with its replay.
            ChildEnd end;
            end.started = end.timedOut = true;
            return end;
        }
        ChildEnd end;
        const ReplayAnswer said = ReplayAnswer::parse(*answer);
        switch (said.kind) {
        case ReplayAnswer::Kind::Exited:
            end.started = true;
            end.status = (said.value & 0xff) << 8;
            break;
        case ReplayAnswer::Kind::Signalled:
            end.started = true;
            end.status = said.value & 0x7f;
            break;
        case ReplayAnswer::Kind::Timeout: end.started = end.timedOut = true; break;
        case ReplayAnswer::Kind::Refused:
            std::fprintf(stderr, "huemunch-scores: the replay worker %s\n", answer->c_str());
            break;
        default: continue;  // not a worker that speaks this: replaced
        }
        giveBack(std::move(worker));
        return end;
    }
    return std::nullopt;
}

}  // namespace scores
