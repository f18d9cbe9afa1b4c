// ScoresLoad: one client for both sides of bench/scores-bench.py's board
// reads, so that the scores service and a Redis sorted set are loaded the
// same way: each connection sends one read, waits for all of its answer, and
// sends the next (as wrk does), on epoll, a share of the connections per
// thread. A read is an HTTP GET of a board, or for Redis the two commands of
// one board (ZREVRANGE KEY 0 9 WITHSCORES and ZREVRANK KEY MEMBER, sent
// together as any Redis client would pipeline them).
//
//   ScoresLoad --port P [--host A] [--connections 64] [--threads 2] [--seconds 10]
//              (--http PATH | --redis KEY MEMBER)
// prints: reads N, per second R, p50 X ms, p99 Y ms, errors E
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Latencies in microseconds, to a tenth of their size: 1 us to 100 s.
struct Histogram {
    std::vector<std::uint64_t> counts = std::vector<std::uint64_t>(2000, 0);
    static int bucketOf(double us) {
        if (us < 1) return 0;
        return std::min(1999, static_cast<int>(std::log10(us) * 250));
    }
    static double valueOf(int bucket) { return std::pow(10.0, (bucket + 0.5) / 250.0); }
    void add(double us) { ++counts[static_cast<std::size_t>(bucketOf(us))]; }
    void merge(const Histogram& o) {
        for (std::size_t i = 0; i < counts.size(); ++i) counts[i] += o.counts[i];
    }
    double quantile(double q) const {
        std::uint64_t total = 0;
        for (auto c : counts) total += c;
        std::uint64_t seen = 0;
        for (std::size_t i = 0; i < counts.size(); ++i) {
            seen += counts[i];
            if (seen >= q * static_cast<double>(total)) return valueOf(static_cast<int>(i));
        }
        return 0;
    }
};

struct Settings {
    std::string host = "127.0.0.1";
    int port = 0;
    int connections = 64;
    int threads = 2;
    double seconds = 10;
    bool redis = false;
    std::string request;
};

// How many bytes of `in` make `values` whole RESP values, or 0 while they aren't there yet.
std::size_t respLength(std::string_view in, int values, bool& error) {
    std::size_t at = 0;
    int pending = values;
    while (pending > 0) {
        const auto eol = in.find("\r\n", at);
        if (eol == std::string_view::npos) return 0;
        const char kind = in[at];
        const long n = std::strtol(std::string(in.substr(at + 1, eol - at - 1)).c_str(), nullptr, 10);
        at = eol + 2;
        --pending;
        if (kind == '-') error = true;
        if (kind == '*' && n > 0) pending += static_cast<int>(n);
        if (kind == '$' && n >= 0) {
            if (in.size() < at + static_cast<std::size_t>(n) + 2) return 0;
            at += static_cast<std::size_t>(n) + 2;
        }
    }
    return at;
}

// How many bytes of `in` make one whole HTTP response, or 0.
std::size_t httpLength(std::string_view in, bool& error) {
    const auto end = in.find("\r\n\r\n");
    if (end == std::string_view::npos) return 0;
    if (in.substr(0, 12) != "HTTP/1.1 200") error = true;
    std::size_t body = 0;
    for (std::size_t at = in.find("\r\n") + 2; at < end;) {
        const auto eol = in.find("\r\n", at);
        std::string line(in.substr(at, eol - at));
        std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
        if (line.rfind("content-length:", 0) == 0) body = std::strtoul(line.c_str() + 15, nullptr, 10);
        at = eol + 2;
    }
    return in.size() >= end + 4 + body ? end + 4 + body : 0;
}

struct Connection {
    int fd = -1;
    std::string in;
    Clock::time_point sent;
};

struct Result {
    Histogram latency;
    std::uint64_t reads = 0, errors = 0;
};

int connectTo(const Settings& s) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(s.port));
    ::inet_pton(AF_INET, s.host.c_str(), &addr.sin_addr);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        std::perror("ScoresLoad: connect");
        std::exit(1);
    }
    return fd;
}

void run(const Settings& s, int connections, Clock::time_point until, Result& result) {
    const int ep = ::epoll_create1(0);
    std::vector<Connection> conns(static_cast<std::size_t>(connections));
    for (std::size_t i = 0; i < conns.size(); ++i) {
        conns[i].fd = connectTo(s);
        epoll_event ev{};
        ev.events = EPOLLOUT;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_ADD, conns[i].fd, &ev);
    }
    auto send = [&](Connection& c, std::size_t i) {
        // Small requests: the socket takes them whole.
        if (::send(c.fd, s.request.data(), s.request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(s.request.size())) {
            std::perror("ScoresLoad: send");
            std::exit(1);
        }
        c.sent = Clock::now();
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = i;
        ::epoll_ctl(ep, EPOLL_CTL_MOD, c.fd, &ev);
    };
    std::vector<epoll_event> events(256);
    char buf[65536];
    while (Clock::now() < until) {
        const int n = ::epoll_wait(ep, events.data(), static_cast<int>(events.size()), 100);
        for (int k = 0; k < n; ++k) {
            const std::size_t i = events[static_cast<std::size_t>(k)].data.u64;
            Connection& c = conns[i];
            if (events[static_cast<std::size_t>(k)].events & EPOLLOUT) {
                send(c, i);
                continue;
            }
            for (;;) {
                const ssize_t got = ::recv(c.fd, buf, sizeof buf, 0);
                if (got > 0) {
                    c.in.append(buf, static_cast<std::size_t>(got));
                    continue;
                }
                if (got == 0) {
                    std::fprintf(stderr, "ScoresLoad: the server closed a connection\n");
                    std::exit(1);
                }
                break;
            }
            bool error = false;
            const std::size_t whole = s.redis ? respLength(c.in, 2, error) : httpLength(c.in, error);
            if (whole == 0) continue;
            c.in.erase(0, whole);
            const auto done = Clock::now();
            result.latency.add(std::chrono::duration<double, std::micro>(done - c.sent).count());
            ++result.reads;
            result.errors += error;
            if (done < until) send(c, i);
        }
    }
    for (auto& c : conns) ::close(c.fd);
    ::close(ep);
}

}  // namespace

int main(int argc, char** argv) {
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "ScoresLoad: %s wants a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--host") s.host = value();
        else if (a == "--port") s.port = std::atoi(value().c_str());
        else if (a == "--connections") s.connections = std::atoi(value().c_str());
        else if (a == "--threads") s.threads = std::atoi(value().c_str());
        else if (a == "--seconds") s.seconds = std::atof(value().c_str());
        else if (a == "--http") s.request = std::string("GET ").append(value()).append(" HTTP/1.1\r\nHost: bench\r\n\r\n");
        else if (a == "--redis") {
            const std::string key = value(), member = value();
            auto command = [](std::vector<std::string> words) {
                std::string out;
                out.append("*").append(std::to_string(words.size())).append("\r\n");
                for (const auto& w : words) out.append("$").append(std::to_string(w.size())).append("\r\n").append(w).append("\r\n");
                return out;
            };
            s.request = command({"ZREVRANGE", key, "0", "9", "WITHSCORES"}) + command({"ZREVRANK", key, member});
            s.redis = true;
        } else {
            std::fprintf(stderr, "ScoresLoad: unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (s.port == 0 || s.request.empty()) {
        std::fprintf(stderr, "usage: ScoresLoad --port P (--http PATH | --redis KEY MEMBER) [...]\n");
        return 2;
    }
    const auto start = Clock::now();
    const auto until = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s.seconds));
    std::vector<Result> results(static_cast<std::size_t>(s.threads));
    std::vector<std::thread> threads;
    for (int t = 0; t < s.threads; ++t)
        threads.emplace_back([&, t] {
            run(s, s.connections / s.threads + (t < s.connections % s.threads), until, results[static_cast<std::size_t>(t)]);
        });
    for (auto& t : threads) t.join();
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    Result all;
    for (const auto& r : results) {
        all.latency.merge(r.latency);
        all.reads += r.reads;
        all.errors += r.errors;
    }
    std::printf("reads %llu, per second %.0f, p50 %.3f ms, p99 %.3f ms, errors %llu\n",
                static_cast<unsigned long long>(all.reads), static_cast<double>(all.reads) / elapsed,
                all.latency.quantile(0.5) / 1000, all.latency.quantile(0.99) / 1000,
                static_cast<unsigned long long>(all.errors));
    return 0;
}
