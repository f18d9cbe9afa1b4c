#pragma once
// Requests to a web service that never hold up a frame: a request is started
// and its answer handed back later, on the game thread, from poll(). The
// desktop's runs on a thread of its own (libcurl), the web page's are the
// browser's fetch calls.
#include <functional>
#include <string>

namespace engine {

struct HttpReply {
    // When no answer came, what stood in the way as far as the client can
    // tell: the device has no network, the service didn't answer (down, a
    // wrong address, timed out), or it answered but the answer was kept from
    // the game (a browser's cross-origin rule, an app's own).
    enum class NoAnswer { Unreachable, Offline, Blocked };

    int status = 0;           // the HTTP status; 0 when no answer came (no connection, timed out)
    NoAnswer noAnswer = NoAnswer::Unreachable;  // with status 0
    double retryAfter = -1;   // Retry-After in seconds, -1 when not given
    std::string body;
    std::string error;        // why no answer came
};

class HttpClient {
public:
    using Done = std::function<void(const HttpReply&)>;
    virtual ~HttpClient() = default;
    // GET when body is empty, else POST of a JSON body.
    virtual void send(const std::string& url, const std::string& body, Done done) = 0;
    // Hands the finished requests' answers to their done calls.
    virtual void poll() = 0;
    // Requests started whose answers have not been handed back yet.
    virtual int pending() const = 0;
};

}  // namespace engine
