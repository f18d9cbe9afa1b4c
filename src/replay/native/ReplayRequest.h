#pragma once
// One request to the game's replay worker (`huemunch --replay-worker`), and
// its answer: what the scores service writes and the worker reads, one line
// each. A request is tab-separated NAME=VALUE fields, every one required,
// paths absolute (the store may be ":memory:", a store that never touches a
// disk):
//   folder=DIR  script=FILE  store=FILE  result=FILE  errors=FILE
//   cpu=SECONDS  memory=BYTES (0: no limit)  files=BYTES  wall=MILLISECONDS
// An answer is one of
//   ready               once, when the worker is ready
//   exited N            the replay ended with status N
//   signalled N         the replay was ended by signal N
//   timeout             the replay was killed after `wall`
//   refused WHY         the request was malformed or no child could start
#include <cstdint>
#include <string>
#include <string_view>

struct ReplayRequest {
    // A line longer than this is refused unread.
    static constexpr std::size_t kMaxLine = 64 * 1024;
    static constexpr std::string_view kMemoryStore = ":memory:";

    std::string folder, script, store, result, errors;
    std::uint64_t cpu = 0, memory = 0, files = 0, wallMs = 0;

    // The line, with its line end.
    std::string line() const;
    // "" when `line` (without its line end) is a whole request, else what is
    // wrong with it.
    static std::string parse(std::string_view line, ReplayRequest& request);
};

struct ReplayAnswer {
    enum class Kind { Ready, Exited, Signalled, Timeout, Refused, Unknown };
    Kind kind = Kind::Unknown;
    int value = 0;    // Exited: the status; Signalled: the signal
    std::string why;  // Refused

    std::string line() const;  // without its line end
    static ReplayAnswer parse(std::string_view line);
};
