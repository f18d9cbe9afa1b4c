#pragma once
// HTTP/1.1 over Boost.Beast: every connection reads and writes
// asynchronously, so no client, however slow, holds up another.
#include <atomic>
#include <chrono>
#include <cstddef>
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
    std::size_t headerBytes = 16 * 1024;
    std::size_t bodyBytes = 1024 * 1024;
    // Load balancers whose X-Forwarded-For names the client for the limits.
    std::vector<boost::asio::ip::address> proxies;
};

class HttpServer {
public:
    // Listens at once (throws boost::system::system_error when it can't).
    HttpServer(boost::asio::io_context& io, const boost::asio::ip::tcp::endpoint& at, ScoresService& service,
               HttpLimits limits);
    // The same, its connections dealt in turn to `contexts`, each run by one
    // thread of its own: no connection's work waits on another thread's lock
    // or wakes another thread. It accepts on the first.
    HttpServer(std::vector<boost::asio::io_context*> contexts, const boost::asio::ip::tcp::endpoint& at,
               ScoresService& service, HttpLimits limits);
    unsigned short port() const;
    void start();

private:
    friend class HttpSession;
    void accept();

    boost::asio::io_context& io_;
    std::vector<boost::asio::io_context*> contexts_;  // empty: strands on io_, run by several threads
    std::size_t next_ = 0;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retry_;
    ScoresService& service_;
    HttpLimits limits_;
    std::atomic<std::size_t> connections_{0};
};

}  // namespace scores
