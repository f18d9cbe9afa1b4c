#include "platform/web/FetchHttpClient.h"

#include <emscripten.h>

#include <utility>

#include "engine/web/PageText.h"

namespace {

// Starts the request; its answer joins Module.hmAnswers as [id, status,
// retryAfter, text], status 0 when none came.
EM_JS(void, pageFetch, (int id, const char* urlText, const char* bodyText, int seconds), {
    var url = UTF8ToString(urlText);
    var body = UTF8ToString(bodyText);
    var answers = Module.hmAnswers = Module.hmAnswers || [];
    var init = body ? {method: 'POST', headers: {'Content-Type': 'application/json'}, body: body}
                    : {headers: {'Accept': 'application/json'}};
    var timer = null;
    if (typeof AbortController !== 'undefined') {
        var controller = new AbortController();
        init.signal = controller.signal;
        timer = setTimeout(function () { controller.abort(); }, seconds * 1000);
    }
    fetch(url, init).then(function (response) {
        // Seconds or an HTTP date; a service on another origin must expose
        // it (Access-Control-Expose-Headers) for the page to see it at all.
        var retry = (response.headers.get('Retry-After') || "").trim();
        var wait = -1;
        if (/^[0-9]+([.][0-9]+)?$/.test(retry)) wait = Number(retry);
        else if (retry && isFinite(Date.parse(retry))) wait = Math.max(0, (Date.parse(retry) - Date.now()) / 1000);
        return response.text().then(function (text) {
            answers.push([id, response.status, wait, text]);
        });
    }).catch(function () {
        answers.push([id, 0, -1, ""]);
    }).finally(function () {
        if (timer !== null) clearTimeout(timer);
    });
});

// The oldest answer: its id, status and Retry-After, its text left for
// takePageText; 0 when none has come.
EM_JS(int, pageTakeAnswer, (int* id, int* status, double* retryAfter), {
    var answers = Module.hmAnswers;
    if (!answers || answers.length === 0) return 0;
    var a = answers.shift();
    HEAP32[id >> 2] = a[0];
    HEAP32[status >> 2] = a[1];
    HEAPF64[retryAfter >> 3] = a[2];
    Module.hmText = a[3];
    return 1;
});

}  // namespace

void FetchHttpClient::send(const std::string& url, const std::string& body, Done done) {
    const int id = next_++;
    waiting_[id] = std::move(done);
    pageFetch(id, url.c_str(), body.c_str(), kRequestSeconds);
}

void FetchHttpClient::poll() {
    int id = 0, status = 0;
    double retryAfter = -1;
    while (pageTakeAnswer(&id, &status, &retryAfter)) {
        engine::HttpReply reply;
        reply.status = status;
        reply.retryAfter = retryAfter;
        reply.body = engine::web::takePageText();
        if (status == 0) reply.error = "no answer";
        auto found = waiting_.find(id);
        if (found == waiting_.end()) continue;
        Done done = std::move(found->second);
        waiting_.erase(found);
        if (done) done(reply);
    }
}
