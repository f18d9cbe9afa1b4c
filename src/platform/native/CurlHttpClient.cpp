/*
 * Sends HTTP requests through a libcurl loaded at run time, on one worker thread. send() queues a
 * job, work() takes the jobs in order and runs perform() on each, and poll() calls the callbacks
 * on the thread that calls it. The two queues and the running count are shared under one mutex,
 * which is not held during a transfer or a callback. The stop flag is atomic because a transfer
 * reads it without the mutex.
 */
#include "platform/native/CurlHttpClient.h"

#include <cerrno>

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

#include "engine/Log.h"
#include "engine/native/SharedLibrary.h"
#include "platform/HttpClients.h"

namespace {

// libcurl and the thirty libraries it brings (TLS, Kerberos, LDAP, SSH...)
// are loaded by the request thread when the first client starts, not by the
// process: they took 12 ms of every start-up, and a game without a scores
// service never needs them.
struct Curl {
    // The pointers are filled by symbol name, which checks no types, so each signature has to
    // match libcurl's own.
    CURLcode (*globalInit)(long);
    CURL* (*easyInit)();
    // Variadic, so the compiler converts nothing to the type an option expects: numbers must be
    // passed as long or curl_off_t, as perform() does.
    CURLcode (*easySetopt)(CURL*, CURLoption, ...);
    CURLcode (*easyPerform)(CURL*);
    CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...);
    const char* (*easyStrerror)(CURLcode);
    void (*easyCleanup)(CURL*);
    curl_slist* (*slistAppend)(curl_slist*, const char*);
    void (*slistFreeAll)(curl_slist*);
};

// Loaded once for the process and kept; nullptr (said once) without it.
const Curl* curl() {
    std::string error;
    return engine::SharedLibrary::loadOnce<Curl>(
        "libcurl.so.4",
        [](engine::SharedLibrary& library, Curl& c) {
            if (!library.loaded()) {
                engine::logLine("no leaderboards: libcurl can't be loaded (%s)", library.error().c_str());
                return false;
            }
            // The chain stops at the first function not found, and the log line gives the
            // library's error for it.
            if (!(library.find("curl_global_init", c.globalInit) && library.find("curl_easy_init", c.easyInit) &&
                  library.find("curl_easy_setopt", c.easySetopt) &&
                  library.find("curl_easy_perform", c.easyPerform) &&
                  library.find("curl_easy_getinfo", c.easyGetinfo) &&
                  library.find("curl_easy_strerror", c.easyStrerror) &&
                  library.find("curl_easy_cleanup", c.easyCleanup) &&
                  library.find("curl_slist_append", c.slistAppend) &&
                  library.find("curl_slist_free_all", c.slistFreeAll))) {
                engine::logLine("no leaderboards: this libcurl lacks %s", library.error().c_str());
                return false;
            }
            // libcurl's global set-up belongs before the first easy handle, and here it runs
            // within the one-time loading.
            c.globalInit(CURL_GLOBAL_DEFAULT);
            return true;
        },
        error);
}

// More than any answer of the service; the rest is dropped.
constexpr std::size_t kMaxBody = 1 << 20;

// Reports all n bytes as taken even when some are dropped, since libcurl treats a smaller count as
// a write error and ends the transfer. With 1048570 bytes kept and 16 arriving, 6 are appended and
// 16 returned.
std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    const std::size_t n = size * count;
    if (body->size() < kMaxBody) body->append(data, std::min(n, kMaxBody - body->size()));
    return n;
}

// libcurl calls this for each header line and the data has no terminating zero, hence the view
// with a length and the copy made for strtod. `out` must point to a double.
std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* out) {
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // Kept in lower case because the line is lowered before comparing: HTTP header names ignore
    // case.
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size()) {
        bool match = true;
        for (std::size_t i = 0; i < name.size() && match; ++i)
            match = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == name[i];
        if (match) {
            const std::string value(line.substr(name.size()));
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            // "Retry-After: 120" leaves " 120" and the line end, and strtod skips the space and
            // gives 120. The header's other form, a date, starts with a weekday: nothing is
            // converted and the old value stays.
            if (end != value.c_str() && seconds >= 0) *static_cast<double*>(out) = seconds;
        }
    }
    return n;
}

// A result other than 0 makes libcurl abort the transfer, which is how the destructor cuts a
// request short.
int stopWhenAsked(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
    // Started in the body, when the members that work() uses are all constructed.
    thread_ = std::thread([this] { work(); });
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex although it is atomic: otherwise the worker could test it, miss the
        // change and fall asleep just after the notification. Jobs still queued or not yet polled
        // are dropped without their callback.
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void CurlHttpClient::send(const std::string& url, const std::string& body, Done done) {
    {
        std::lock_guard lock(mutex_);
        waiting_.push_back({url, body, std::move(done), {}});
    }
    wake_.notify_one();
}

void CurlHttpClient::poll() {
    std::deque<Job> done;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the list under the lock and lets the callbacks run outside it, so a
        // callback may call send() or pending() without a deadlock.
        done.swap(answered_);
    }
    for (Job& job : done)
        if (job.done) job.done(job.reply);
}

int CurlHttpClient::pending() const {
    std::lock_guard lock(mutex_);
    // An answer counts until poll() takes it: two waiting, one running and one answered make 4.
    return static_cast<int>(waiting_.size() + answered_.size()) + running_;
}

void CurlHttpClient::work() {
    // Loads the library before taking the mutex, so send() and poll() don't wait for it. A failure
    // is met again in perform(), which puts it in the reply.
    curl();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        // Stopping wins over jobs that still wait.
        if (stopping_) return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        // Counted under the same lock that took the job off the queue, so pending() can't see a
        // moment when the job is in neither place.
        ++running_;
        lock.unlock();
        job.reply = perform(job, stopping_);
        lock.lock();
        --running_;
        answered_.push_back(std::move(job));
    }
}

engine::HttpReply CurlHttpClient::perform(const Job& job, std::atomic<bool>& stopping) {
    engine::HttpReply reply;
    const Curl* c = ::curl();
    if (!c) {
        reply.error = "libcurl can't be loaded";
        return reply;
    }
    CURL* curl = c->easyInit();
    if (!curl) {
        reply.error = "can't start a request";
        return reply;
    }
    // Starts empty, so that after a failure a non-empty text means libcurl wrote details here. It
    // has to live as long as the handle may use it.
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    c->easySetopt(curl, CURLOPT_URL, job.url.c_str());
    c->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its timeouts, which would be unsound away from the main
    // thread.
    c->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    c->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    c->easySetopt(curl, CURLOPT_TIMEOUT, kRequestSeconds);
    c->easySetopt(curl, CURLOPT_ERRORBUFFER, error);
    c->easySetopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    c->easySetopt(curl, CURLOPT_WRITEDATA, &reply.body);
    c->easySetopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    c->easySetopt(curl, CURLOPT_HEADERDATA, &reply.retryAfter);
    // Progress reports are off by default, and without this line stopWhenAsked() would never be
    // called.
    c->easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
    c->easySetopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    c->easySetopt(curl, CURLOPT_XFERINFODATA, &stopping);
    headers = c->slistAppend(headers, "Accept: application/json");
    // Setting the fields turns the request into a POST; an empty body leaves it a GET. libcurl
    // doesn't copy this text, so the job must outlive easyPerform().
    if (!job.body.empty()) {
        headers = c->slistAppend(headers, "Content-Type: application/json");
        c->easySetopt(curl, CURLOPT_POSTFIELDS, job.body.c_str());
        c->easySetopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    }
    c->easySetopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = c->easyPerform(curl);
    // Means only that an answer came: a 404 or 503 lands here too, with its status for the caller
    // to judge.
    if (rc == CURLE_OK) {
        long status = 0;
        c->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        reply.status = static_cast<int>(status);
    } else {
        reply.status = 0;
        reply.error = error[0] ? error : c->easyStrerror(rc);
        // No route to any network: the machine is offline, not the service.
        long osError = 0;
        c->easyGetinfo(curl, CURLINFO_OS_ERRNO, &osError);
        if (rc == CURLE_COULDNT_CONNECT && osError == ENETUNREACH)
            reply.noAnswer = engine::HttpReply::NoAnswer::Offline;
        // A transfer that broke off may have left part of a body, which must not pass for an
        // answer.
        reply.body.clear();
    }
    // The handle only refers to the list, so it is freed once the transfer is over.
    c->slistFreeAll(headers);
    c->easyCleanup(curl);
    return reply;
}

std::unique_ptr<engine::HttpClient> makeHttpClient() { return std::make_unique<CurlHttpClient>(); }
