#include "platform/ReplayWorker.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string_view>
#include <vector>

#include "engine/FontLibrary.h"
#include "platform/GameMain.h"

namespace {

constexpr std::size_t kMaxRequest = 64 * 1024;

struct Request {
    std::string folder, script, store, result, errors;
    std::uint64_t cpu = 0, memory = 0, files = 0, wallMs = 0;
};

bool number(std::string_view text, std::uint64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "" when the line is a whole request, else what is wrong with it.
std::string parse(std::string_view line, Request& request) {
    std::map<std::string_view, std::string_view> fields;
    while (!line.empty()) {
        const auto tab = line.find('\t');
        const std::string_view field = line.substr(0, tab);
        line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        const auto eq = field.find('=');
        if (eq == std::string_view::npos) return "a field without '='";
        if (!fields.emplace(field.substr(0, eq), field.substr(eq + 1)).second) return "a field twice";
    }
    for (auto [name, out] : {std::pair{"folder", &request.folder}, {"script", &request.script},
                             {"store", &request.store}, {"result", &request.result}, {"errors", &request.errors}}) {
        const auto it = fields.find(name);
        if (it == fields.end() || it->second.empty()) return std::string("no ") + name;
        // The child works in its folder: a relative path would name another file.
        if (it->second.front() != '/') return std::string("a relative ") + name;
        *out = std::string(it->second);
        fields.erase(it);
    }
    for (auto [name, out] : {std::pair{"cpu", &request.cpu}, {"memory", &request.memory},
                             {"files", &request.files}, {"wall", &request.wallMs}}) {
        const auto it = fields.find(name);
        if (it == fields.end() || !number(it->second, *out)) return std::string("no number for ") + name;
        fields.erase(it);
    }
    if (request.cpu == 0 || request.files == 0 || request.wallMs == 0) return "a limit of 0";
    if (!fields.empty()) return "an unknown field " + std::string(fields.begin()->first);
    return "";
}

void setLimit(int resource, std::uint64_t soft, std::uint64_t hard) {
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    ::setrlimit(resource, &limit);
}

// In the forked child: becomes the replay. The worker is single-threaded, so
// the child may do anything a fresh process may.
[[noreturn]] void becomeReplay(const Request& request, const Options& worker, const char* argv0, pid_t parent) {
    // A worker that dies takes its replay with it.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(126);
    ::setpgid(0, 0);
    setLimit(RLIMIT_CPU, request.cpu, request.cpu + 1);
    if (request.memory) setLimit(RLIMIT_AS, request.memory, request.memory);
    setLimit(RLIMIT_FSIZE, request.files, request.files);
    setLimit(RLIMIT_CORE, 0, 0);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const int errors = ::open(request.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (devNull < 0 || errors < 0 || ::dup2(devNull, 0) < 0 || ::dup2(devNull, 1) < 0 || ::dup2(errors, 2) < 0)
        ::_exit(126);
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    if (::chdir(request.folder.c_str()) != 0) ::_exit(126);
    ::setenv("HOME", request.folder.c_str(), 1);
    ::setenv("XDG_DATA_HOME", request.folder.c_str(), 1);
    std::vector<std::string> args = {argv0,     "--headless", "--script", request.script, "--store",
                                     request.store, "--result", request.result};
    if (!worker.resources.empty()) {
        args.push_back("--resources");
        args.push_back(worker.resources);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Returning from main, as a fresh process does: exit handlers and static
    // destructors run, streams are flushed.
    std::exit(huemunchMain(static_cast<int>(args.size()), argv.data()));
}

// Runs one request to its end; the answer line.
std::string serve(const Request& request, const Options& worker, const char* argv0) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return "refused can't fork";
    if (pid == 0) becomeReplay(request, worker, argv0, parent);
    ::setpgid(pid, pid);  // also when the child hasn't got to it yet

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.wallMs);
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool timedOut = false;
    for (;;) {
        // Seen ended but not yet reaped, so that its process group still
        // names only what it started.
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(std::min<long>(left, 1000)));
        } else {
            ::usleep(2000);
        }
    }
    if (pidfd >= 0) ::close(pidfd);
    ::kill(-pid, SIGKILL);  // a hung replay, or anything it left behind
    if (timedOut) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) return "timeout";
    if (WIFSIGNALED(status)) return "signalled " + std::to_string(WTERMSIG(status));
    return "exited " + std::to_string(WEXITSTATUS(status));
}

bool writeLine(std::string line) {
    line += '\n';
    for (std::size_t at = 0; at < line.size();) {
        const ssize_t n = ::write(1, line.data() + at, line.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int runReplayWorker(const Options& given, const char* argv0) {
    // Each replay runs in its own folder.
    Options options = given;
    if (!options.resources.empty()) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(options.resources, ec);
        if (!ec) options.resources = absolute.string();
    }
    // A replay lays out text, and the game loads its font library only at
    // the first font: loaded here once, as it was when the process linked
    // it, rather than by every child. Loading starts nothing in it.
    engine::FontLibrary::loadLibrary();
    // Replies go straight to the descriptor: nothing may sit in a stdio
    // buffer that a child would flush again at its exit.
    if (!writeLine("ready")) return 1;
    std::string buffer;
    char chunk[4096];
    for (;;) {
        const auto end = buffer.find('\n');
        if (end == std::string::npos) {
            if (buffer.size() > kMaxRequest) {
                writeLine("refused a request longer than 64 KiB");
                return 2;
            }
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return 0;
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, end + 1);
        Request request;
        const std::string problem = parse(line, request);
        if (!writeLine(problem.empty() ? serve(request, options, argv0) : "refused " + problem)) return 1;
    }
}
