/*
 * Turns requests and answers into single lines of text and back, so that two processes can talk
 * over a stream. Each line() writes what the matching parse() reads. A request that can't be read
 * yields a sentence saying why, while an answer that can't be read stays of kind Unknown.
 */
#include "replay/native/ReplayRequest.h"

#include <map>
#include <optional>
#include <utility>

#include "replay/Digits.h"

namespace {

// `out` is written on success alone, so a refused number leaves the answer's value at 0.
bool smallNumber(std::string_view text, int& out) {
    int n = 0;
    if (!parseDigits(text, n) || n > 255) return false;
    out = n;
    return true;
}

}  // namespace

std::string ReplayRequest::line() const {
    // Values go in as they are, without escaping, so a path must hold no tab or line break.
    return "folder=" + folder + "\tscript=" + script + "\tstore=" + store + "\tresult=" + result +
           "\terrors=" + errors + "\tcpu=" + std::to_string(cpu) + "\tmemory=" + std::to_string(memory) +
           "\tfiles=" + std::to_string(files) + "\twall=" + std::to_string(wallMs) + "\n";
}

// The fields are views into `line`, which must outlive the call. When a problem is returned,
// `request` may already be partly filled.
std::string ReplayRequest::parse(std::string_view line, ReplayRequest& request) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::map<std::string_view, std::string_view> fields;
    while (!line.empty()) {
        const auto tab = line.find('\t');
        const std::string_view field = line.substr(0, tab);
        line = tab == std::string_view::npos ? std::string_view() : line.substr(tab + 1);
        // Split at the first '=', so a path may itself contain one.
        const auto eq = field.find('=');
        if (eq == std::string_view::npos) return "a field without '='";
        if (!fields.emplace(field.substr(0, eq), field.substr(eq + 1)).second) return "a field twice";
    }
    for (auto [name, out] : {std::pair{"folder", &request.folder}, {"script", &request.script},
                             {"store", &request.store}, {"result", &request.result}, {"errors", &request.errors}}) {
        const auto it = fields.find(name);
        if (it == fields.end() || it->second.empty()) return std::string("no ") + name;
        // The child works in its folder: a relative path would name another file.
        const bool memory = out == &request.store && it->second == kMemoryStore;
        if (it->second.front() != '/' && !memory) return std::string("a relative ") + name;
        *out = std::string(it->second);
        // Each known field is taken out once read, so whatever remains after both loops is
        // unknown.
        fields.erase(it);
    }
    for (auto [name, out] : {std::pair{"cpu", &request.cpu}, {"memory", &request.memory},
                             {"files", &request.files}, {"wall", &request.wallMs}}) {
        const auto it = fields.find(name);
        if (it == fields.end() || !parseDigits(it->second, *out)) return std::string("no number for ") + name;
        fields.erase(it);
    }
    // Memory is left out of this test because 0 means no limit there.
    if (request.cpu == 0 || request.files == 0 || request.wallMs == 0) return "a limit of 0";
    if (!fields.empty()) return "an unknown field " + std::string(fields.begin()->first);
    return "";
}

std::string ReplayAnswer::line() const {
    switch (kind) {
    case Kind::Ready: return "ready";
    case Kind::Exited: return "exited " + std::to_string(value);
    case Kind::Signalled: return "signalled " + std::to_string(value);
    case Kind::Timeout: return "timeout";
    case Kind::Refused: return "refused " + why;
    case Kind::Unknown: break;
    }
    return "refused an answer of no kind";
}

ReplayAnswer ReplayAnswer::parse(std::string_view line) {
    ReplayAnswer answer;
    // The rest of the line after `word`, or nothing when the line doesn't begin with it. The words
    // include their space, so a bare "exited" matches none of them.
    auto after = [&](std::string_view word) -> std::optional<std::string_view> {
        if (line.substr(0, word.size()) != word) return std::nullopt;
        return line.substr(word.size());
    };
    if (line == "ready") {
        answer.kind = Kind::Ready;
    } else if (line == "timeout") {
        answer.kind = Kind::Timeout;
    } else if (auto n = after("exited "); n && smallNumber(*n, answer.value)) {
        answer.kind = Kind::Exited;
    } else if (auto s = after("signalled "); s && smallNumber(*s, answer.value)) {
        answer.kind = Kind::Signalled;
    } else if (auto w = after("refused ")) {
        answer.kind = Kind::Refused;
        answer.why = std::string(*w);
    }
    // A line that fits no form, or a number above 255 such as "exited 256", leaves the kind
    // Unknown.
    return answer;
}
