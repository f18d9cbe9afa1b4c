#pragma once
// The desktop's requests to the scores service: libcurl on a thread of its
// own, one request at a time, with time limits on connecting and on the
// whole request, so a frame never waits for the network. Answers wait in a
// list until the game thread's poll() hands them on.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/HttpClient.h"

class CurlHttpClient final : public engine::HttpClient {
public:
    CurlHttpClient();
    // Ends a request under way at once and waits for the thread.
    ~CurlHttpClient() override;

    void send(const std::string& url, const std::string& body, Done done) override;
    void poll() override;
    int pending() const override;

    static constexpr long kConnectSeconds = 5;
    static constexpr long kRequestSeconds = 30;

private:
    struct Job {
        std::string url;
        std::string body;
        Done done;
        engine::HttpReply reply;
    };
    void work();
    static engine::HttpReply perform(const Job& job, std::atomic<bool>& stopping);

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> waiting_;
    std::deque<Job> answered_;
    int running_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
