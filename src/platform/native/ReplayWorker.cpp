#include "platform/native/ReplayWorker.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <vector>

#include "engine/FontLibrary.h"
#include "platform/GameMain.h"
#include "replay/native/ReplayChild.h"
#include "replay/native/ReplayRequest.h"

namespace {

void setLimit(int resource, std::uint64_t soft, std::uint64_t hard) {
    const rlimit limit{static_cast<rlim_t>(soft), static_cast<rlim_t>(hard)};
    ::setrlimit(resource, &limit);
}

// In the forked child: becomes the replay. The worker is single-threaded, so
// the child may do anything a fresh process may.
[[noreturn]] void becomeReplay(const ReplayRequest& request, const Options& worker, const char* argv0, pid_t parent) {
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
    ::setenv("XDG_STATE_HOME", request.folder.c_str(), 1);
    // A replay never writes to disk but its result: ":memory:" keeps its
    // store in memory.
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
std::string serve(const ReplayRequest& request, const Options& worker, const char* argv0) {
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) return ReplayAnswer{ReplayAnswer::Kind::Refused, 0, "can't fork"}.line();
    if (pid == 0) becomeReplay(request, worker, argv0, parent);
    ::setpgid(pid, pid);  // also when the child hasn't got to it yet

    const ReplayChild child =
        ReplayChild::await(pid, std::chrono::steady_clock::now() + std::chrono::milliseconds(request.wallMs));
    if (child.timedOut) return ReplayAnswer{ReplayAnswer::Kind::Timeout, 0, ""}.line();
    if (WIFSIGNALED(child.status))
        return ReplayAnswer{ReplayAnswer::Kind::Signalled, WTERMSIG(child.status), ""}.line();
    return ReplayAnswer{ReplayAnswer::Kind::Exited, WEXITSTATUS(child.status), ""}.line();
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
    if (!writeLine(ReplayAnswer{ReplayAnswer::Kind::Ready, 0, ""}.line())) return 1;
    // A request longer than a line may be is refused once, its bytes skipped
    // to its line end, and the worker goes on with the next; a last request
    // without a line end is served when the input ends.
    const std::string tooLong =
        ReplayAnswer{ReplayAnswer::Kind::Refused, 0,
                     "a request longer than " + std::to_string(ReplayRequest::kMaxLine / 1024) + " KiB"}
            .line();
    std::string buffer;
    bool skipping = false;
    bool ended = false;
    char chunk[4096];
    for (;;) {
        auto end = buffer.find('\n');
        if (end == std::string::npos && !ended) {
            if (!skipping && buffer.size() > ReplayRequest::kMaxLine) {
                if (!writeLine(tooLong)) return 1;
                skipping = true;
            }
            if (skipping) buffer.clear();
            const ssize_t n = ::read(0, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended = true;
                continue;
            }
            buffer.append(chunk, static_cast<std::size_t>(n));
            continue;
        }
        if (end == std::string::npos) {
            // The end of the input: what is left is the last request.
            if (skipping || buffer.empty()) return 0;
            end = buffer.size();
        }
        const std::string line = buffer.substr(0, end);
        buffer.erase(0, std::min(buffer.size(), end + 1));
        if (skipping) {
            skipping = false;
            continue;
        }
        if (line.size() > ReplayRequest::kMaxLine) {
            if (!writeLine(tooLong)) return 1;
            continue;
        }
        ReplayRequest request;
        const std::string problem = ReplayRequest::parse(line, request);
        if (!writeLine(problem.empty() ? serve(request, options, argv0)
                                       : ReplayAnswer{ReplayAnswer::Kind::Refused, 0, problem}.line()))
            return 1;
    }
}
