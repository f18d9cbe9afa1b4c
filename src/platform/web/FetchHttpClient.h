#pragma once
// The web page's requests to the scores service: the browser's fetch, which
// never holds up a frame. Answers are collected by the page and handed on by
// poll() on the game thread, as the desktop's are.
#include <map>

#include "engine/HttpClient.h"

class FetchHttpClient final : public engine::HttpClient {
public:
    void send(const std::string& url, const std::string& body, Done done) override;
    void poll() override;
    int pending() const override { return static_cast<int>(waiting_.size()); }

    // A request that takes longer than this is given up (no answer).
    static constexpr int kRequestSeconds = 30;

private:
    int next_ = 1;
    std::map<int, Done> waiting_;
};
