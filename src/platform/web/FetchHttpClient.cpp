#include "platform/web/FetchHttpClient.h"

#include <emscripten.h>

#include <memory>
#include <utility>

#include "engine/web/PageText.h"
#include "platform/HttpClients.h"

namespace {

// Starts the request; its answer joins Module.hmAnswers as [id, status,
// retryAfter, text, why], status 0 when none came, and then `why` the
// NoAnswer: 1 the browser is offline, 2 the service is there but its answer
// was kept from the page (a second, opaque request that only asks whether
// anything answers gets through), else 0.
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
    }).catch(function (error) {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        if (typeof navigator !== 'undefined' && navigator.onLine === false) {
            answers.push([id, 0, -1, "", 1]);
        } else if (error && error.name === 'AbortError') {
            answers.push([id, 0, -1, "", 0]);
        } else {
            fetch(url, {mode: 'no-cors', cache: 'no-store'}).then(function () {
                answers.push([id, 0, -1, "", 2]);
            }, function () {
                answers.push([id, 0, -1, "", 0]);
            });
        }
    }).finally(function () {
        if (timer !== null) clearTimeout(timer);
    });
});

// The oldest answer: its id, status, Retry-After and why none came, its text left for
// takePageText; 0 when none has come.
EM_JS(int, pageTakeAnswer, (int* id, int* status, double* retryAfter, int* why), {
    var answers = Module.hmAnswers;
    if (!answers || answers.length === 0) return 0;
    var a = answers.shift();
    HEAP32[id >> 2] = a[0];
    HEAP32[status >> 2] = a[1];
    HEAPF64[retryAfter >> 3] = a[2];
    HEAP32[why >> 2] = a[4] || 0;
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
    int id = 0, status = 0, why = 0;
    double retryAfter = -1;
    while (pageTakeAnswer(&id, &status, &retryAfter, &why)) {
        engine::HttpReply reply;
        reply.status = status;
        reply.retryAfter = retryAfter;
        if (why == 1) reply.noAnswer = engine::HttpReply::NoAnswer::Offline;
        if (why == 2) reply.noAnswer = engine::HttpReply::NoAnswer::Blocked;
        reply.body = engine::web::takePageText();
        if (status == 0) reply.error = "no answer";
        auto found = waiting_.find(id);
        if (found == waiting_.end()) continue;
        Done done = std::move(found->second);
        waiting_.erase(found);
        if (done) done(reply);
    }
}

std::unique_ptr<engine::HttpClient> makeHttpClient() { return std::make_unique<FetchHttpClient>(); }
