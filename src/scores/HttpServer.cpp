#include "scores/HttpServer.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "scores/AccessLog.h"
#include "scores/RateLimiter.h"

namespace scores {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

asio::ip::address plainAddress(const asio::ip::address& a) {
    if (a.is_v6() && a.to_v6().is_v4_mapped()) return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    return a;
}

namespace {

// `a` is one of `proxies`, either written as IPv4 or as IPv6.
bool isAmong(const asio::ip::address& a, const std::vector<asio::ip::address>& proxies) {
    const auto plain = plainAddress(a);
    for (const auto& p : proxies)
        if (plainAddress(p) == plain) return true;
    return false;
}

}  // namespace

std::string addressKey(const asio::ip::address& address) {
    const auto a = plainAddress(address);
    if (a.is_v6()) {
        auto bytes = a.to_v6().to_bytes();
        for (std::size_t i = 8; i < bytes.size(); ++i) bytes[i] = 0;
        return asio::ip::address_v6(bytes).to_string() + "/64";
    }
    return a.to_string();
}

asio::ip::address forwardedClient(std::string_view header, const asio::ip::address& peer,
                                  const std::vector<asio::ip::address>& proxies) {
    auto client = plainAddress(peer);
    while (isAmong(client, proxies) && !header.empty()) {
        const auto comma = header.rfind(',');
        std::string_view item = comma == std::string_view::npos ? header : header.substr(comma + 1);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
        if (item.empty()) continue;  // "a,,b": an empty line of the list
        beast::error_code ec;
        const auto named = asio::ip::make_address(std::string(item), ec);
        // Our own proxy wrote what it saw; anything else is the client's
        // say, and the proxy that passed it on is the last we know of.
        if (ec) break;
        client = plainAddress(named);
    }
    return client;
}


void writeReplyHead(std::string& out, const Reply& reply, unsigned version, bool keepAlive,
                    std::optional<std::size_t> contentLength) {
    auto field = [&out](std::string_view name, std::string_view value) {
        out.append(name).append(": ").append(value).append("\r\n");
    };
    out.append("HTTP/");
    out += static_cast<char>('0' + version / 10);
    out += '.';
    out += static_cast<char>('0' + version % 10);
    out += ' ';
    out += static_cast<char>('0' + reply.status / 100 % 10);
    out += static_cast<char>('0' + reply.status / 10 % 10);
    out += static_cast<char>('0' + reply.status % 10);
    out += ' ';
    const auto reason = http::obsolete_reason(static_cast<http::status>(reply.status));
    out.append(reason.data(), reason.size()).append("\r\n");
    // HTTP/1.1 keeps a connection unless told; 1.0 closes it unless told.
    if (version >= 11 && !keepAlive) field("Connection", "close");
    if (version < 11 && keepAlive) field("Connection", "keep-alive");
    field("Server", "huemunch-scores");
    if (!reply.type.empty()) field("Content-Type", reply.type);
    for (const auto& [name, value] : reply.headers) field(name, value);
    if (contentLength) {
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%zu", *contentLength);
        field("Content-Length", std::string_view(digits, static_cast<std::size_t>(n)));
    }
    out.append("\r\n");
}

class HttpSession;

struct HttpServer::Shared {
    // A network thread's own: no other thread touches it.
    struct Lane {
        AccessLog log{STDERR_FILENO};
        std::vector<std::weak_ptr<HttpSession>> sessions;  // whose deadlines the thread looks at
    };

    Shared(ScoresService& s, HttpLimits l, std::size_t laneCount)
        : service(s), limits(std::move(l)), refused(limits.refusedPerMinute) {
        for (std::size_t i = 0; i < laneCount; ++i) lanes.push_back(std::make_unique<Lane>());
    }

    bool isProxy(const asio::ip::address& a) const { return isAmong(a, limits.proxies); }

    bool admit(const std::string& key) {  // false when the address holds its share
        std::lock_guard lock(addressesMutex);
        std::size_t& held = perAddress[key];
        if (held >= limits.connectionsPerAddress) return false;
        ++held;
        return true;
    }

    void release(const std::string& key) {
        std::lock_guard lock(addressesMutex);
        const auto it = perAddress.find(key);
        if (it != perAddress.end() && --it->second == 0) perAddress.erase(it);
    }

    ScoresService& service;
    HttpLimits limits;
    std::atomic<std::size_t> connections{0};
    std::mutex addressesMutex;
    std::unordered_map<std::string, std::size_t> perAddress;
    RateLimiter refused;
    std::vector<std::unique_ptr<Lane>> lanes;
};

namespace {
using SteadyClock = std::chrono::steady_clock;
constexpr SteadyClock::time_point kNever = SteadyClock::time_point::max();
// How often a network thread looks at its connections' deadlines and writes
// its log lines: a limit is kept to within this, a line is this late at most.
constexpr auto kTick = std::chrono::milliseconds(200);
}  // namespace

class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<HttpServer::Shared> shared, HttpServer::Shared::Lane& lane,
                asio::ip::address peer, std::string admitted)
        : socket_(std::move(socket)),
          shared_(std::move(shared)),
          lane_(lane),
          limits_(shared_->limits),
          peer_(plainAddress(peer)),
          admitted_(std::move(admitted)) {
        if (!limits_.metricsOnly) ++shared_->service.metrics().connections;
    }
    ~HttpSession() {
        if (!admitted_.empty()) shared_->release(admitted_);
        if (!limits_.metricsOnly) --shared_->service.metrics().connections;
        --shared_->connections;
    }

    void start() {
        beast::error_code ec;
        address_ = addressKey(peer_);
        behindProxy_ = shared_->isProxy(peer_);
        socket_.set_option(tcp::no_delay(true), ec);
        lane_.sessions.push_back(weak_from_this());
        waitForRequest(SteadyClock::now());
    }

    // Past its deadline: what it waits for ends, and so does the connection.
    void expireBy(SteadyClock::time_point now) {
        if (deadline_ > now) return;
        deadline_ = kNever;
        beast::error_code ec;
        socket_.cancel(ec);
    }

private:
    // Kept alive, a connection may wait a while for its next request; once
    // one begins it must arrive whole within the read limit.
    void waitForRequest(SteadyClock::time_point now) {
        if (buffer_.size() > 0) return readRequest(now);
        deadline_ = now + limits_.idle;
        if (buffer_.capacity() == 0) {
            // Nothing sent yet: an idle connection holds no buffer until it does.
            socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
                if (ec) return self->close();
                self->readRequest(SteadyClock::now());
            });
            return;
        }
        // Read straight into the buffer the last request left: waiting for
        // readiness first would cost a system call a request.
        socket_.async_read_some(buffer_.prepare(buffer_.capacity()),
                                [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                                    self->buffer_.commit(n);
                                    if (ec) return self->close();
                                    self->readRequest(SteadyClock::now());
                                });
    }

    void readRequest(SteadyClock::time_point now) {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.headerBytes));
        parser_->body_limit(limits_.bodyBytes);
        deadline_ = now + limits_.read;
        started_ = now;
        client_.clear();
        bodyTooLarge_ = false;
        http::async_read_header(socket_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    // Who sent the request, as the limits count: behind our proxies, the
    // client they name; nobody when the headers didn't arrive.
    const std::string& client() {
        // A body too large is seen once every header is read.
        const bool fieldsRead = parser_ && (parser_->is_header_done() || bodyTooLarge_);
        if (client_.empty() && (!behindProxy_ || fieldsRead)) {
            if (!behindProxy_) {
                client_ = address_;
            } else {
                // Every X-Forwarded-For line, in order, is one list.
                std::string all;
                const auto [first, last] = parser_->get().equal_range("X-Forwarded-For");
                for (auto field = first; field != last; ++field) {
                    if (!all.empty()) all += ',';
                    all += std::string(field->value());
                }
                client_ = addressKey(forwardedClient(all, peer_, limits_.proxies));
            }
        }
        return client_;
    }

    void refuse(unsigned status, const std::string& why, int retryAfter = 0) {
        keepAlive_ = false;
        // An address that keeps sending what is refused unread isn't waited
        // for: its connection closes as soon as it is told.
        drain_ = retryAfter == 0;
        method_ = "-";
        path_ = "-";
        Reply r = errorReply(status, why);
        if (retryAfter) r.headers.emplace_back("Retry-After", std::to_string(retryAfter));
        reply(std::move(r));
    }

    // An address past its budget of refused requests hears 429 for any
    // request with a body, before anything else is said of that body.
    bool throttled() {
        const std::string& from = client();
        if (from.empty()) return false;
        const int wait = shared_->refused.wait(from);
        if (!wait) return false;
        refuse(429, "too many refused requests from here; try again in " + std::to_string(wait) +
                        (wait == 1 ? " second" : " seconds"),
               wait);
        return true;
    }

    void onHeader(beast::error_code ec) {
        // A Content-Length past the limit is refused with the headers, so the
        // budget comes first here too: otherwise every oversized body of an
        // address past its budget would get 413 and never the 429 that says
        // how long to wait.
        if (ec == http::error::body_limit) {
            bodyTooLarge_ = true;
            if (throttled()) return;
        }
        if (ec) return onRead(ec);
        auto& req = parser_->get();
        if (req.version() >= 11 && req.find(http::field::host) == req.end())
            return refuse(400, "an HTTP/1.1 request names its Host");
        // A body in any coding but chunked last has no end the service can
        // find: it would be read as the next request.
        if (req.find(http::field::transfer_encoding) != req.end() && !parser_->chunked())
            return refuse(400, "a request's Transfer-Encoding ends in chunked");
        const bool hasBody = parser_->chunked() || (parser_->content_length() && *parser_->content_length() > 0);
        if (hasBody && throttled()) return;
        if (parser_->is_done()) return onRead({});  // no body: nothing more to read
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == asio::error::operation_aborted ||
            ec == asio::error::connection_reset || ec == asio::error::eof)
            return close();
        if (ec) {
            // A request that can't be read gets one answer, then the connection closes.
            unsigned status = 400;
            std::string why = "the request is not HTTP the service reads";
            if (ec == http::error::header_limit) {
                status = 431;
                why = "the request's headers are too large";
            } else if (ec == http::error::body_limit) {
                bodyTooLarge_ = true;
                status = 413;
                why = "the request's body is larger than 1 MiB";
            }
            // Counted against the address (unless it is one of our proxies
            // that couldn't say whose it was).
            const std::string& from = client();
            return refuse(status, why, from.empty() ? 0 : shared_->refused.take(from));
        }
        deadline_ = kNever;  // the service answers in its own time
        auto& req = parser_->get();
        Request request;
        request.method = std::string(req.method_string());
        const std::string_view target(req.target().data(), req.target().size());
        const auto q = target.find('?');
        request.path = std::string(target.substr(0, q));
        if (q != std::string::npos) request.query = std::string(target.substr(q + 1));
        request.body = std::move(req.body());
        request.address = client();
        request.origin = std::string(req[http::field::origin]);
        request.host = std::string(req[http::field::host]);
        request.contentType = std::string(req[http::field::content_type]);
        request.acceptEncoding = std::string(req[http::field::accept_encoding]);
        request.ifNoneMatch = std::string(req[http::field::if_none_match]);
        method_ = request.method;
        path_ = request.path.size() > 200 ? request.path.substr(0, 200) : request.path;
        head_ = req.method() == http::verb::head;
        keepAlive_ = req.keep_alive();
        version_ = req.version();
        if (limits_.metricsOnly) return reply(shared_->service.metricsReply(request));
        shared_->service.handle(std::move(request), [self = shared_from_this()](Reply r) {
            // At once on this thread for a board read; from a replay's or a
            // commit's thread for a game.
            asio::dispatch(self->socket_.get_executor(),
                           [self, r = std::move(r)]() mutable { self->reply(std::move(r)); });
        });
    }

    void reply(Reply r) {
        status_ = r.status;
        if (!limits_.metricsOnly) shared_->service.metrics().answered(Metrics::routeOf(path_), r.status);
        deadline_ = SteadyClock::now() + limits_.write;
        if (r.file && !head_) {
            beast::error_code ec;
            http::file_body::value_type body;
            body.open(r.file->path.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, version_);
                res->body() = std::move(body);
                res->keep_alive(keepAlive_);
                res->set(http::field::server, "huemunch-scores");
                if (!r.type.empty()) res->set(http::field::content_type, r.type);
                for (const auto& [name, value] : r.headers) res->insert(name, value);
                res->prepare_payload();
                return http::async_write(socket_, *res,
                                         [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                                             self->onWrite(ec);
                                         });
            }
            r = errorReply(404, "not found");
        }
        // Everything else is one buffer of fields and the body, written at once.
        std::optional<std::size_t> length;
        if (r.file) length = r.file->size;  // HEAD: the size of what GET would send
        else if (head_ || (r.status != 204 && r.status != 304)) length = r.body.size();
        replyHead_.clear();
        writeReplyHead(replyHead_, r, version_, keepAlive_, length);
        body_ = head_ || r.file ? std::string() : std::move(r.body);
        const std::array<asio::const_buffer, 2> bytes{asio::buffer(replyHead_), asio::buffer(body_)};
        asio::async_write(socket_, bytes,
                          [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onWrite(ec); });
    }

    void onWrite(beast::error_code ec) {
        const auto now = SteadyClock::now();
        // One line a request, and nothing in it of who sent it.
        lane_.log.add(method_, path_, status_, std::chrono::duration<double, std::milli>(now - started_).count());
        if (!ec && drain_) return drain(now);
        if (ec || !keepAlive_) return close();
        waitForRequest(now);
    }

    // After refusing a request unread, what the client still sends is read
    // and dropped for a moment, so that closing doesn't reset the connection
    // before the client has read why.
    void drain(SteadyClock::time_point now) {
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        deadline_ = now + std::chrono::seconds(1);  // for all of it
        buffer_.consume(buffer_.size());
        dropMore();
    }

    void dropMore() {
        socket_.async_read_some(buffer_.prepare(64 * 1024), [self = shared_from_this()](beast::error_code ec,
                                                                                        std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > (4u << 20)) return self->close();
            self->dropMore();
        });
    }

    void close() {
        deadline_ = kNever;
        beast::error_code ec;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        socket_.close(ec);
    }

    tcp::socket socket_;
    std::shared_ptr<HttpServer::Shared> shared_;
    HttpServer::Shared::Lane& lane_;
    const HttpLimits& limits_;
    SteadyClock::time_point deadline_ = kNever;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::string replyHead_, body_;  // the reply being written
    asio::ip::address peer_;
    std::string admitted_;  // the address key whose share this connection holds, if it is held to one
    std::string address_;
    std::string client_;
    bool behindProxy_ = false;
    bool bodyTooLarge_ = false;
    std::string method_, path_;
    unsigned status_ = 0;
    unsigned version_ = 11;
    bool keepAlive_ = true;
    bool head_ = false;
    bool drain_ = false;
    std::size_t drained_ = 0;
    SteadyClock::time_point started_;
};

HttpServer::HttpServer(asio::io_context& io, const tcp::endpoint& at, ScoresService& service, HttpLimits limits)
    : HttpServer(std::vector<asio::io_context*>{&io}, at, service, std::move(limits)) {}

HttpServer::HttpServer(std::vector<asio::io_context*> contexts, const tcp::endpoint& at, ScoresService& service,
                       HttpLimits limits)
    : contexts_(std::move(contexts)),
      acceptor_(*contexts_.front()),
      retry_(*contexts_.front()),
      shared_(std::make_shared<Shared>(service, std::move(limits), contexts_.size())) {
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen(asio::socket_base::max_listen_connections);
    for (auto* c : contexts_) ticks_.push_back(std::make_unique<asio::steady_timer>(*c));
}

HttpServer::~HttpServer() {
    // The threads have stopped: what they kept is written from here.
    for (auto& lane : shared_->lanes) lane->log.flush();
}

// The port really bound: when the endpoint asked for port 0, this is the one the system chose.
unsigned short HttpServer::port() const { return acceptor_.local_endpoint().port(); }

void HttpServer::start() {
    for (std::size_t i = 0; i < contexts_.size(); ++i) tick(i);
    accept();
}

void HttpServer::tick(std::size_t lane) {
    ticks_[lane]->expires_after(kTick);
    ticks_[lane]->async_wait([this, lane](beast::error_code ec) {
        if (ec) return;
        Shared::Lane& l = *shared_->lanes[lane];
        l.log.flush();
        const auto now = SteadyClock::now();
        std::size_t kept = 0;
        for (auto& weak : l.sessions) {
            const auto session = weak.lock();
            if (!session) continue;  // closed
            session->expireBy(now);
            // (A weak_ptr moved onto itself comes out empty.)
            if (&l.sessions[kept] != &weak) l.sessions[kept] = std::move(weak);
            ++kept;
        }
        l.sessions.resize(kept);
        tick(lane);
    });
}

void HttpServer::accept() {
    // The socket belongs to the next context in turn and its session starts
    // there; the accepting stays on the first.
    const std::size_t lane = next_++ % contexts_.size();
    asio::io_context& to = *contexts_[lane];
    acceptor_.async_accept(to, [this, lane, &to](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            // Out of file descriptors and the like: wait a moment rather than spin.
            std::fprintf(stderr, "huemunch-scores: accepting: %s\n", ec.message().c_str());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](beast::error_code) { accept(); });
            return;
        }
        beast::error_code ignored;
        const auto peer = socket.remote_endpoint(ignored);
        const std::string key = ignored || shared_->isProxy(peer.address()) ? "" : addressKey(peer.address());
        if (ignored || shared_->connections.fetch_add(1) >= shared_->limits.maxConnections) {
            if (!ignored) --shared_->connections;
            socket.close(ignored);
        } else if (!key.empty() && !shared_->admit(key)) {
            // This address holds its share: the rest is kept for others.
            --shared_->connections;
            socket.close(ignored);
        } else {
            asio::post(to, [shared = shared_, lane, socket = std::move(socket), address = peer.address(), key]() mutable {
                std::make_shared<HttpSession>(std::move(socket), shared, *shared->lanes[lane], address, key)->start();
            });
        }
        accept();
    });
}

}  // namespace scores
