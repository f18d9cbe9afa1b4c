// huemunch-scores: the scores service. Lists a game only after replaying its
// recording with the game's own executable; serves the boards and, with
// --site, the web build.
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include "scores/Admin.h"
#include "scores/HttpServer.h"
#include "scores/ScoresService.h"

namespace {

// The defaults are repeated here by hand. Those for --listen, --threads and --replays are set in
// main, others in the settings structs it fills, so a change there needs one here too.
const char* const kUsage =
    "usage: huemunch-scores [options]\n"
    "  --listen ADDR:PORT       where to accept connections (default 127.0.0.1:8080; port 0 picks one)\n"
    "  --db URL                 sqlite:FILE (default: scores.sqlite3 in the user's data folder) or postgresql://...\n"
    "  --site DIR               also serve the web build in DIR\n"
    "  --origin ORIGIN          allow this origin to call the API from a browser (repeatable)\n"
    "  --game PATH              the huemunch executable that replays games (default: the one beside this);\n"
    "                           repeatable, one build per rules id: each game is replayed by its rules' build\n"
    "  --resources DIR          the game's resource folder, if not its own\n"
    "  --games-per-minute N     games a player or an address may send a minute (default 10)\n"
    "  --reads-per-minute N     board reads a player or an address may make a minute (default 120)\n"
    "  --threads N              network threads (default 2)\n"
    "  --replays N              replays at once (default: the number of processors)\n"
    "  --replay-cpus LIST       processors the replays run on, away from the network threads (e.g. 2-5,8)\n"
    "  --replay-workers N       replay workers kept loaded (default: as many as --replays; 0: start the game\n"
    "                           afresh for each replay)\n"
    "  --replay-memory MB       a replay's address space (default 1024; 0: no limit)\n"
    "  --replay-cpu SECONDS     a replay's processor time (default 2, and as much again an hour of game time)\n"
    "  --max-connections N      connections held at once (default 16000)\n"
    "  --connections-per-address N  connections one address may hold at once (default 64; an IPv6 address counts\n"
    "                           by its /64; --proxy addresses are not held to it)\n"
    "  --read-timeout SECONDS   for the whole of one request, once begun (default 10)\n"
    "  --idle-timeout SECONDS   between requests on one connection (default 60)\n"
    "  --proxy ADDR             a load balancer whose X-Forwarded-For names the client (repeatable)\n"
    "  --metrics ADDR:PORT      also answer GET /metrics (Prometheus text) there, for monitoring (default: off)\n"
    "  --help\n"
    "or: huemunch-scores admin COMMAND [ARGS] [--db URL]   an operator's commands (admin --help lists them)\n";

// Exits with 2, which tells a wrong command line from a failure while starting or running, which
// gives 1. As it never returns, callers go straight on to use the value they checked.
[[noreturn]] void usageError(const std::string& what) {
    std::fprintf(stderr, "huemunch-scores: %s (see --help)\n", what.c_str());
    std::exit(2);
}

// Takes a decimal number within min and max, both included, or ends the program through
// usageError. The option's name is passed only for the message.
long number(const std::string& option, const std::string& text, long min, long max) {
    char* end = nullptr;
    // strtol sets errno on overflow but doesn't clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    // For "12x" end stops at the x, so *end isn't zero. Empty text leaves end at the terminator
    // and would pass as 0, hence its own test.
    if (text.empty() || *end || errno || v < min || v > max)
        usageError(option + " wants a whole number from " + std::to_string(min) + " to " + std::to_string(max) +
                   ", not '" + text + "'");
    return v;
}

// "2-5,8" as {2, 3, 4, 5, 8}.
std::vector<int> cpuList(const std::string& option, const std::string& text) {
    std::vector<int> cpus;
    std::size_t start = 0;
    // With <= rather than <, empty text and a trailing comma still give an empty item, which
    // number() refuses. After the last item start is size + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        const std::string item = text.substr(start, end - start);
        const auto dash = item.find('-');
        // Without a dash, substr(0, npos) is the whole item. CPU_SETSIZE - 1 is the highest
        // processor a cpu_set_t can hold.
        const long first = number(option, item.substr(0, dash), 0, CPU_SETSIZE - 1);
        // The range's start is the lowest end allowed, so "5-2" is refused and "5-5" is just 5.
        const long last = dash == std::string::npos ? first : number(option, item.substr(dash + 1), first, CPU_SETSIZE - 1);
        // Repeats are kept: "2,2-3" gives {2, 2, 3}.
        for (long c = first; c <= last; ++c) cpus.push_back(static_cast<int>(c));
        start = end + 1;
    }
    return cpus;
}

// Uses XDG_DATA_HOME if it is set and not empty, else .local/share under HOME, or under the
// current folder without HOME. It also creates the folder, since SQLite creates a missing file but
// not a missing folder. Failure to create it isn't reported here.
std::string defaultDatabase() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path dir = xdg && *xdg ? std::filesystem::path(xdg) : std::filesystem::path(home ? home : ".") /
                                                                               ".local" / "share";
    dir /= "huemunch";
    std::error_code ignored;
    std::filesystem::create_directories(dir, ignored);
    return "sqlite:" + (dir / "scores.sqlite3").string();
}

// Reads a numeric address and a port; host names are refused, as make_address looks nothing up.
// Port 0 is let through and leaves the choice to the system.
boost::asio::ip::tcp::endpoint parseListen(const std::string& text, const std::string& option = "--listen") {
    // The last colon, since an IPv6 address has its own: "[::1]:8080" splits into "[::1]" and
    // "8080", and the brackets then come off.
    const auto colon = text.rfind(':');
    if (colon == std::string::npos) usageError(option + " wants ADDR:PORT, not '" + text + "'");
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(host, ec);
    if (ec) usageError(option + ": '" + host + "' is not an IP address");
    // ::ffff:127.0.0.1 is 127.0.0.1, listened on as IPv4.
    return {scores::plainAddress(address), static_cast<unsigned short>(number(option, text.substr(colon + 1), 0, 65535))};
}

}  // namespace

// Runs in stages: read the options, ask each game build for its rules, open the database, listen,
// then run until SIGINT or SIGTERM. Returns 0 after such a stop or --help, and 1 when something
// fails; a wrong option exits with 2 through usageError.
int main(int argc, char** argv) {
    std::string listen = "127.0.0.1:8080", db, site, resources, metrics;
    std::vector<std::string> games;
    scores::ServiceSettings settings;
    // hardware_concurrency() may return 0 when it can't tell, and there must be at least one
    // replay thread.
    settings.replayThreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    scores::ReplayLimits replayLimits;
    scores::HttpLimits httpLimits;
    int threads = 2;
    // Kept apart from 0, which the user may ask for. It is resolved only when the builds are made,
    // so --replays counts wherever it stands on the command line.
    long replayWorkers = -1;  // as many as replays at once
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Only as the first word; later on "admin" is an unknown option. This path returns before the
    // server's own set-up, so it ignores SIGPIPE for itself.
    if (!args.empty() && args[0] == "admin") {
        ::signal(SIGPIPE, SIG_IGN);
        return scores::Admin::run(std::vector<std::string>(args.begin() + 1, args.end()), defaultDatabase(), std::cin,
                                  std::cout, std::cerr);
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Moves i on to the value, so the loop doesn't read it as an option next. The reference a
        // still names the option, as it was bound before i moved.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) usageError(a + " wants a value");
            return args[++i];
        };
        if (a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--listen") listen = value();
        else if (a == "--db") db = value();
        else if (a == "--metrics") metrics = value();
        else if (a == "--site") site = value();
        else if (a == "--origin") settings.origins.push_back(value());
        else if (a == "--game") games.push_back(value());
        else if (a == "--resources") resources = value();
        else if (a == "--games-per-minute") settings.gamesPerMinute = number(a, value(), 1, 1000000000);
        else if (a == "--reads-per-minute") settings.readsPerMinute = number(a, value(), 1, 1000000000);
        else if (a == "--threads") threads = static_cast<int>(number(a, value(), 1, 256));
        else if (a == "--replays") settings.replayThreads = static_cast<int>(number(a, value(), 1, 256));
        else if (a == "--replay-cpus") settings.replayCpus = cpuList(a, value());
        else if (a == "--replay-workers") replayWorkers = number(a, value(), 0, 256);
        else if (a == "--replay-memory") replayLimits.memoryBytes = static_cast<std::uint64_t>(number(a, value(), 0, 1 << 20)) << 20;
        else if (a == "--replay-cpu") replayLimits.cpuSeconds = static_cast<double>(number(a, value(), 1, 600));
        else if (a == "--max-connections") httpLimits.maxConnections = static_cast<std::size_t>(number(a, value(), 1, 1000000));
        else if (a == "--connections-per-address")
            httpLimits.connectionsPerAddress = static_cast<std::size_t>(number(a, value(), 1, 1000000));
        else if (a == "--read-timeout") httpLimits.read = std::chrono::seconds(number(a, value(), 1, 3600));
        else if (a == "--idle-timeout") httpLimits.idle = std::chrono::seconds(number(a, value(), 1, 86400));
        else if (a == "--proxy") {
            // With an error code make_address reports bad text instead of throwing. The address is
            // added before the check, but usageError then ends the program. By that time args[i]
            // is the value, not the option.
            boost::system::error_code ec;
            httpLimits.proxies.push_back(scores::plainAddress(boost::asio::ip::make_address(value(), ec)));
            if (ec) usageError("--proxy wants an IP address, not '" + args[i] + "'");
        }
        else usageError("unknown option '" + a + "'");
    }
    // Worked out after the loop, so it follows the final --replay-cpu: 10 processor seconds allow
    // 21 seconds by the clock. The wall limit also ends a replay that waits without using the
    // processor.
    replayLimits.wallSeconds = replayLimits.cpuSeconds * 2 + 1;
    // A longer game gets as much again for each hour of game time it plays.
    replayLimits.cpuSecondsPerHour = replayLimits.cpuSeconds;
    // A request refused unread (too large, not HTTP) counts as a game sent.
    httpLimits.refusedPerMinute = settings.gamesPerMinute;
    // Looks beside the running executable, whatever the current folder or PATH. If the link can't
    // be read the path is just "huemunch", taken from the current folder below.
    if (games.empty()) {
        std::error_code ec;
        games.push_back((std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "huemunch").string());
    }
    // The replays run in folders of their own.
    for (auto& game : games) game = std::filesystem::absolute(game).string();
    // Left empty when not given, which stands for the game's own folder.
    if (!resources.empty()) resources = std::filesystem::absolute(resources).string();
    // Called only when needed, because it creates the user's data folder.
    if (db.empty()) db = defaultDatabase();

    // Each connection is a file descriptor: take all the system allows.
    rlimit files{};
    // A process may raise its soft limit up to the hard one without privileges. If either call
    // fails the old limit simply stays.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    ::signal(SIGPIPE, SIG_IGN);
    // stderr starts unbuffered; by line, a message built from several writes goes out together.
    // setvbuf has to come before anything is written to the stream.
    setvbuf(stderr, nullptr, _IOLBF, 1 << 16);

    // Runs parallel to games: rulesIds[i] belongs to games[i], and the builds below are paired by
    // that index.
    std::vector<std::string> rulesIds;
    for (const auto& game : games) {
        std::string error;
        // Asked of every build before the database is opened or a port taken, so an executable
        // that can't answer stops the start early.
        const auto rules = scores::Replayer::rulesOf(game, error);
        if (!rules) {
            std::fprintf(stderr, "huemunch-scores: %s\n", error.c_str());
            return 1;
        }
        for (const auto& other : rulesIds)
            if (other == *rules) usageError("two --game builds play rules " + *rules + ": give one");
        rulesIds.push_back(*rules);
    }
    // The first --game sets the service's rules, so the order of the options matters. There is
    // always one, as the default fills an empty list.
    settings.rules = rulesIds.front();
    const auto endpoint = parseListen(listen);
    std::optional<boost::asio::ip::tcp::endpoint> metricsEndpoint;
    if (!metrics.empty()) metricsEndpoint = parseListen(metrics, "--metrics");
    try {
        std::optional<scores::Site> served;
        if (!site.empty()) served.emplace(site);
        std::vector<scores::ScoresService::Build> builds;
        // Every build gets the full worker count, not a share: with --replays 8, two builds and no
        // --replay-workers, each is given 8. An explicit 0 is passed on as 0.
        for (std::size_t i = 0; i < games.size(); ++i)
            builds.push_back({rulesIds[i], scores::Replayer(games[i], resources, replayLimits,
                                                            static_cast<std::size_t>(replayWorkers < 0 ? settings.replayThreads
                                                                                                       : replayWorkers))});
        // builds and served are moved from and must not be used after this. The service is
        // declared before the contexts and servers, so it is destroyed after them.
        scores::ScoresService service(settings, scores::Database::open(db), std::move(builds), std::move(served));
        // One context per network thread, each run by that thread alone.
        std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
        // Borrowed pointers to what contexts owns, in the same order.
        std::vector<boost::asio::io_context*> running;
        for (int i = 0; i < threads; ++i) {
            contexts.push_back(std::make_unique<boost::asio::io_context>(1));
            running.push_back(contexts.back().get());
        }
        // The main thread runs this one; it also carries the signals and the metrics server.
        boost::asio::io_context& io = *contexts.front();
        std::unique_ptr<scores::HttpServer> server;
        // The outer catch would take this error too, but couldn't say which address failed.
        try {
            server = std::make_unique<scores::HttpServer>(running, endpoint, service, httpLimits);
        } catch (const boost::system::system_error& e) {
            std::fprintf(stderr, "huemunch-scores: can't listen on %s: %s\n", listen.c_str(), e.code().message().c_str());
            return 1;
        }
        server->start();
        std::unique_ptr<scores::HttpServer> metricsServer;
        // A second server on the same service, with limits of its own: the connection and timeout
        // options above don't apply to it.
        if (metricsEndpoint) {
            scores::HttpLimits metricsLimits;
            metricsLimits.metricsOnly = true;
            metricsLimits.maxConnections = 64;
            try {
                metricsServer = std::make_unique<scores::HttpServer>(io, *metricsEndpoint, service, metricsLimits);
            } catch (const boost::system::system_error& e) {
                std::fprintf(stderr, "huemunch-scores: can't listen on %s: %s\n", metrics.c_str(),
                             e.code().message().c_str());
                return 1;
            }
            metricsServer->start();
        }
        // run() returns once a context has nothing to do, so a thread without connections would
        // end. The guards prevent that; stop() ends run() in spite of them.
        std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> busy;
        for (auto* c : running) busy.push_back(boost::asio::make_work_guard(*c));
        // Asio delivers the signal as an ordinary handler on the main thread, so it may do more
        // than a raw signal handler. stop() may be called for contexts other threads run; it
        // doesn't wait for handlers still queued.
        boost::asio::signal_set stop(io, SIGINT, SIGTERM);
        stop.async_wait([&](const boost::system::error_code&, int) {
            for (auto* c : running) c->stop();
        });
        // The port printed comes from the server, as the endpoint still says 0 when the system
        // picked one. IPv6 addresses need brackets in a URL.
        const auto address = endpoint.address();
        const std::string host = address.is_v6() ? "[" + address.to_string() + "]" : address.to_string();
        std::printf("listening on http://%s:%u\n", host.c_str(), server->port());
        if (metricsServer) {
            const auto m = metricsEndpoint->address();
            std::printf("metrics on http://%s:%u/metrics\n",
                        (m.is_v6() ? "[" + m.to_string() + "]" : m.to_string()).c_str(), metricsServer->port());
        }
        // Into a pipe or file stdout is buffered in full, and a program waiting for these lines
        // would not see them while the server runs.
        std::fflush(stdout);
        std::vector<std::thread> workers;
        // Starts at 1 because the main thread runs context 0 itself; with --threads 1 there are no
        // workers. c is copied into each lambda, so it doesn't depend on the loop.
        for (int i = 1; i < threads; ++i) workers.emplace_back([c = running[static_cast<std::size_t>(i)]] { c->run(); });
        io.run();
        // The threads must be joined before the contexts they use are destroyed, and destroying an
        // unjoined std::thread ends the program.
        for (auto& w : workers) w.join();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "huemunch-scores: %s\n", e.what());
        return 1;
    }
    return 0;
}
