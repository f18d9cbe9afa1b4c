#include "scores/HttpServer.h"

#include <cstdio>
#include <memory>
#include <optional>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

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


class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, HttpServer& server, asio::ip::address peer, std::string admitted)
        : stream_(std::move(socket)),
          idle_(stream_.get_executor()),
          server_(server),
          peer_(plainAddress(peer)),
          admitted_(std::move(admitted)) {
        if (!server_.limits_.metricsOnly) ++server_.service_.metrics().connections;
    }
    ~HttpSession() {
        if (!admitted_.empty()) server_.release(admitted_);
        if (!server_.limits_.metricsOnly) --server_.service_.metrics().connections;
        --server_.connections_;
    }

    void start() {
        beast::error_code ec;
        address_ = addressKey(peer_);
        behindProxy_ = server_.isProxy(peer_);
        stream_.socket().set_option(tcp::no_delay(true), ec);
        waitForRequest();
    }

private:
    // Kept alive, a connection may wait a while for its next request; once
    // one begins it must arrive whole within the read limit.
    void waitForRequest() {
        if (buffer_.size() > 0) return readRequest();
        idle_.expires_after(server_.limits_.idle);
        idle_.async_wait([self = shared_from_this()](beast::error_code ec) {
            if (!ec) self->stream_.socket().cancel(ec);
        });
        stream_.socket().async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code ec) {
            self->idle_.cancel();
            if (ec) return self->close();
            self->readRequest();
        });
    }

    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits_.headerBytes));
        parser_->body_limit(server_.limits_.bodyBytes);
        stream_.expires_after(server_.limits_.read);
        started_ = std::chrono::steady_clock::now();
        client_.clear();
        bodyTooLarge_ = false;
        http::async_read_header(stream_, buffer_, *parser_,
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
                client_ = addressKey(forwardedClient(all, peer_, server_.limits_.proxies));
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
        const int wait = server_.refused_.wait(from);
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
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRead(ec); });
    }

    void onRead(beast::error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted ||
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
            return refuse(status, why, from.empty() ? 0 : server_.refused_.take(from));
        }
        stream_.expires_never();
        auto& req = parser_->get();
        Request request;
        request.method = std::string(req.method_string());
        const std::string target(req.target());
        const auto q = target.find('?');
        request.path = target.substr(0, q);
        if (q != std::string::npos) request.query = target.substr(q + 1);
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
        if (server_.limits_.metricsOnly) return reply(server_.service_.metricsReply(request));
        server_.service_.handle(std::move(request), [self = shared_from_this()](Reply r) {
            asio::dispatch(self->stream_.get_executor(),
                           [self, r = std::move(r)]() mutable { self->reply(std::move(r)); });
        });
    }

    template <class Response>
    void finishHeaders(Response& res, const Reply& r) {
        res.version(version_);
        res.keep_alive(keepAlive_);
        res.set(http::field::server, "huemunch-scores");
        if (!r.type.empty()) res.set(http::field::content_type, r.type);
        for (const auto& [name, value] : r.headers) res.insert(name, value);
    }

    void reply(Reply r) {
        status_ = r.status;
        if (!server_.limits_.metricsOnly) server_.service_.metrics().answered(Metrics::routeOf(path_), r.status);
        stream_.expires_after(server_.limits_.write);
        if (r.file && !head_) {
            beast::error_code ec;
            http::file_body::value_type body;
            body.open(r.file->path.c_str(), beast::file_mode::scan, ec);
            if (!ec) {
                auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, version_);
                res->body() = std::move(body);
                finishHeaders(*res, r);
                res->prepare_payload();
                return write(res);
            }
            r = errorReply(404, "not found");
        }
        auto res = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(r.status), version_);
        finishHeaders(*res, r);
        if (r.file) {
            res->content_length(r.file->size);  // HEAD: the size of what GET would send
        } else if (head_) {
            res->content_length(r.body.size());
        } else {
            res->body() = std::move(r.body);
            if (r.status != 204 && r.status != 304) res->prepare_payload();
        }
        write(res);
    }

    template <class Response>
    void write(std::shared_ptr<Response> res) {
        if (head_) {
            auto serializer = std::make_shared<http::response_serializer<typename Response::body_type>>(*res);
            return http::async_write_header(stream_, *serializer,
                                            [self = shared_from_this(), res, serializer](beast::error_code ec,
                                                                                         std::size_t) {
                                                self->onWrite(ec);
                                            });
        }
        http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
            self->onWrite(ec);
        });
    }

    void onWrite(beast::error_code ec) {
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started_).count();
        // One line a request, and nothing in it of who sent it.
        std::fprintf(stderr, "%s %s %u %.1fms\n", method_.c_str(), path_.c_str(), status_, ms);
        if (!ec && drain_) return drain();
        if (ec || !keepAlive_) return close();
        waitForRequest();
    }

    // After refusing a request unread, what the client still sends is read
    // and dropped for a moment, so that closing doesn't reset the connection
    // before the client has read why.
    void drain() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.expires_after(std::chrono::seconds(1));  // for all of it
        buffer_.consume(buffer_.size());
        dropMore();
    }

    void dropMore() {
        stream_.async_read_some(buffer_.prepare(64 * 1024), [self = shared_from_this()](beast::error_code ec,
                                                                                        std::size_t n) {
            self->drained_ += n;
            if (ec || self->drained_ > (4u << 20)) return self->close();
            self->dropMore();
        });
    }

    void close() {
        beast::error_code ec;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
        stream_.close();
        idle_.cancel();
    }

    beast::tcp_stream stream_;
    asio::steady_timer idle_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    HttpServer& server_;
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
    std::chrono::steady_clock::time_point started_;
};

HttpServer::HttpServer(std::vector<asio::io_context*> contexts, const tcp::endpoint& at, ScoresService& service,
                       HttpLimits limits)
    : HttpServer(*contexts.front(), at, service, std::move(limits)) {
    contexts_ = std::move(contexts);
}

HttpServer::HttpServer(asio::io_context& io, const tcp::endpoint& at, ScoresService& service, HttpLimits limits)
    : io_(io), acceptor_(io), retry_(io), service_(service), limits_(limits), refused_(limits.refusedPerMinute) {
    acceptor_.open(at.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(at);
    acceptor_.listen(asio::socket_base::max_listen_connections);
}

unsigned short HttpServer::port() const { return acceptor_.local_endpoint().port(); }

void HttpServer::start() { accept(); }

void HttpServer::accept() {
    // On several contexts, the socket belongs to the next one in turn and its
    // session starts there; the accepting stays on the first.
    asio::io_context* to = contexts_.empty() ? nullptr : contexts_[next_++ % contexts_.size()];
    auto accepted = [this, to](beast::error_code ec, tcp::socket socket) {
        if (ec) {
            // Out of file descriptors and the like: wait a moment rather than spin.
            std::fprintf(stderr, "huemunch-scores: accepting: %s\n", ec.message().c_str());
            retry_.expires_after(std::chrono::milliseconds(100));
            retry_.async_wait([this](beast::error_code) { accept(); });
            return;
        }
        beast::error_code ignored;
        const auto peer = socket.remote_endpoint(ignored);
        const std::string key = ignored || isProxy(peer.address()) ? "" : addressKey(peer.address());
        if (ignored || connections_.fetch_add(1) >= limits_.maxConnections) {
            if (!ignored) --connections_;
            socket.close(ignored);
        } else if (!key.empty() && !admit(key)) {
            // This address holds its share: the rest is kept for others.
            --connections_;
            socket.close(ignored);
        } else if (to) {
            asio::post(*to, [this, socket = std::move(socket), address = peer.address(), key]() mutable {
                std::make_shared<HttpSession>(std::move(socket), *this, address, key)->start();
            });
        } else {
            std::make_shared<HttpSession>(std::move(socket), *this, peer.address(), key)->start();
        }
        accept();
    };
    if (to) return acceptor_.async_accept(*to, std::move(accepted));
    acceptor_.async_accept(asio::make_strand(io_), std::move(accepted));
}

bool HttpServer::isProxy(const asio::ip::address& a) const { return isAmong(a, limits_.proxies); }

bool HttpServer::admit(const std::string& key) {
    std::lock_guard lock(addressesMutex_);
    std::size_t& held = perAddress_[key];
    if (held >= limits_.connectionsPerAddress) return false;
    ++held;
    return true;
}

void HttpServer::release(const std::string& key) {
    std::lock_guard lock(addressesMutex_);
    const auto it = perAddress_.find(key);
    if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
}

}  // namespace scores
