#pragma once
// The service's one line per request (method, path without its query,
// status, time: "GET /api/v1/boards/2 200 0.3ms"), gathered per network
// thread and written in whole lines, several at a time: a write of its own
// for each line cost a board read a tenth of its time.
#include <cstddef>
#include <string>
#include <string_view>

namespace scores {

class AccessLog {
public:
    // What one write holds at most: a pipe (a journal, a log collector)
    // keeps a write of this size whole beside other writers'.
    static constexpr std::size_t kWriteBytes = 4096;

    explicit AccessLog(int fd);
    ~AccessLog();  // writes what is left
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    // Keeps the line; writes the lines kept once they fill a write.
    void add(std::string_view method, std::string_view path, unsigned status, double milliseconds);
    // Writes every line kept (the network thread does, a few times a second).
    void flush();
    bool empty() const { return lines_.empty(); }

    // The line of a request, its newline included.
    static std::string line(std::string_view method, std::string_view path, unsigned status, double milliseconds);

private:
    static void append(std::string& to, std::string_view method, std::string_view path, unsigned status,
                       double milliseconds);
    void write(std::size_t bytes);  // the first `bytes` of lines_, whole lines

    int fd_;
    std::string lines_;
};

}  // namespace scores
