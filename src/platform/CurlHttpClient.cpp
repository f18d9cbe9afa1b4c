/*
 * Runs HTTP requests one at a time on a worker thread, so send returns without waiting for the
 * network. send queues a job and wakes the worker, which performs it with libcurl and files the
 * reply; poll then hands finished replies to their callbacks on the thread that calls it. The
 * mutex guards both queues and the running count, and is not held during a transfer or a callback.
 */
#include "platform/CurlHttpClient.h"

#include <curl/curl.h>

#include <cstdlib>
#include <string_view>

namespace {

// More than any answer of the service; the rest is dropped.
constexpr std::size_t kMaxBody = 1 << 20;

// Bytes past the limit are dropped but still reported as taken, because libcurl treats a short
// count as a failed transfer. With 1,048,000 bytes kept, a chunk of 1,000 adds 576.
std::size_t keepBody(char* data, std::size_t size, std::size_t count, void* out) {
    auto* body = static_cast<std::string*>(out);
    const std::size_t n = size * count;
    if (body->size() < kMaxBody) body->append(data, std::min(n, kMaxBody - body->size()));
    return n;
}

std::size_t readHeader(char* data, std::size_t size, std::size_t count, void* out) {
    const std::size_t n = size * count;
    std::string_view line(data, n);
    constexpr std::string_view name = "retry-after:";
    if (line.size() > name.size()) {
        bool match = true;
        for (std::size_t i = 0; i < name.size() && match; ++i)
            match = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i]))) == name[i];
        if (match) {
            // The copy gives strtod the terminating null that libcurl's header data lacks.
            // "Retry-After: 120" stores 120; a date parses to nothing and leaves the value as it
            // was.
            const std::string value(line.substr(name.size()));
            char* end = nullptr;
            const double seconds = std::strtod(value.c_str(), &end);
            if (end != value.c_str() && seconds >= 0) *static_cast<double*>(out) = seconds;
        }
    }
    return n;
}

// A nonzero return makes libcurl abandon the transfer, so the destructor's join needn't sit out a
// full timeout.
int stopWhenAsked(void* stopping, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(stopping)->load() ? 1 : 0;
}

}  // namespace

CurlHttpClient::CurlHttpClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    thread_ = std::thread([this] { work(); });
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so the worker can't check the flag, miss the wake-up and then sleep
        // for good.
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
        // Swapping the queue out lets callbacks run unlocked, so one may call send without
        // deadlock.
        done.swap(answered_);
    }
    for (Job& job : done)
        if (job.done) job.done(job.reply);
}

int CurlHttpClient::pending() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(waiting_.size() + answered_.size()) + running_;
}

void CurlHttpClient::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) return;
        Job job = std::move(waiting_.front());
        waiting_.pop_front();
        // Keeps the job counted in pending while it is in neither queue.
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
    CURL* curl = curl_easy_init();
    if (!curl) {
        reply.error = "can't start a request";
        return reply;
    }
    char error[CURL_ERROR_SIZE] = "";
    curl_slist* headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, job.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectSeconds);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kRequestSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, keepBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, readHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &reply.retryAfter);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, stopWhenAsked);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &stopping);
    headers = curl_slist_append(headers, "Accept: application/json");
    if (!job.body.empty()) {
        headers = curl_slist_append(headers, "Content-Type: application/json");
        // libcurl keeps this pointer without copying, so the job must outlive the transfer;
        // setting it also turns the request into a POST.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job.body.c_str());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(job.body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    const CURLcode rc = curl_easy_perform(curl);
    if (rc == CURLE_OK) {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        reply.status = static_cast<int>(status);
    } else {
        // Status 0 means the transfer failed; a 404 still counts as CURLE_OK and keeps its status
        // and body.
        reply.status = 0;
        reply.error = error[0] ? error : curl_easy_strerror(rc);
        reply.body.clear();
    }
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return reply;
}
