#pragma once
// HTTP/1.1 over Boost.Beast: every connection reads and writes
// asynchronously, so no client, however slow, holds up another.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "scores/ScoresService.h"

namespace scores {

struct HttpLimits {
    std::chrono::seconds idle{60};    // between requests on a kept-alive connection
    std::chrono::seconds read{10};    // for the whole of one request, once begun
    std::chrono::seconds write{120};  // for one reply (the wasm, to a slow phone)
    std::size_t maxConnections = 16000;
    // One address's share: the rest stay open to everyone else. Proxies
    // carry many clients and aren't held to it.
    std::size_t connectionsPerAddress = 64;
    std::size_t headerBytes = 16 * 1024;
    std::size_t bodyBytes = 1024 * 1024;
    // Load balancers whose X-Forwarded-For names the client for the limits.
    std::vector<boost::asio::ip::address> proxies;
    // Requests refused unread (too large, not HTTP) an address may send a
    // minute before its requests with bodies are refused at the headers
    // (the service sets it to the games an address may send).
    std::int64_t refusedPerMinute = 10;
    // The operator's listener (--metrics): answers GET /metrics only.
    bool metricsOnly = false;
};

// An IPv4 address written as IPv6 (::ffff:192.0.2.1) is that IPv4 address.
boost::asio::ip::address plainAddress(const boost::asio::ip::address& a);
// The address a limit counts by: an IPv4 address, or an IPv6 one's /64 (one
// machine is given a whole /64).
std::string addressKey(const boost::asio::ip::address& a);
// The client of a request that came through `proxies`: X-Forwarded-For read
// from the right, each of our proxies skipped; the first address no proxy of
// ours wrote is the client's own (what is left of it is the client's say).
// `peer` when the header names no one else.
boost::asio::ip::address forwardedClient(std::string_view header, const boost::asio::ip::address& peer,
                                         const std::vector<boost::asio::ip::address>& proxies);

// The status line and fields of `reply` as sent to a client speaking HTTP
// `version` (11 for 1.1), appended to `out`: the connection kept or closed,
// and Content-Length when given. Byte for byte what Beast's serializer
// writes of the same message.
void writeReplyHead(std::string& out, const Reply& reply, unsigned version, bool keepAlive,
                    std::optional<std::size_t> contentLength);

class HttpServer {
public:
    // Listens at once (throws boost::system::system_error when it can't);
    // `io` is run by one thread.
    HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& at, ScoresService& service,
               HttpLimits limits);
    // The same, its connections dealt in turn to `contexts`, each run by one
    // thread of its own: no connection's work waits on another thread's lock
    // or wakes another thread. It accepts on the first.
    HttpServer(std::vector<boost::asio::io_context*> contexts, const boost::asio::ip::tcp::endpoint& at,
               ScoresService& service, HttpLimits limits);
    // Once the contexts no longer run: writes the log lines kept.
    ~HttpServer();
    unsigned short port() const;
    void start();

    // What the connections share, kept as long as any of them is.
    struct Shared;

private:
    void accept();
    void tick(std::size_t lane);

    std::vector<boost::asio::io_context*> contexts_;
    std::size_t next_ = 0;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    // One a context: its connections' deadlines looked at, its log lines written.
    std::vector<std::unique_ptr<boost::asio::steady_timer>> ticks_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace scores
