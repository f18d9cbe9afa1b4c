#include "platform/ScriptStream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace {
constexpr std::size_t kChunk = 16 * 1024;
}

ScriptStream::ScriptStream(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}

bool ScriptStream::fill(ScriptError& error) {
    // What was taken goes first, so the buffer holds at most one line and one
    // chunk.
    buffer_.erase(0, start_);
    start_ = 0;
    char chunk[kChunk];
    for (;;) {
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<std::size_t>(n));
            return true;
        }
        if (n == 0) return false;
        if (errno == EINTR) continue;
        error = {reader_.lineNumber() + 1, "can't read '" + name_ + "': " + std::strerror(errno)};
        return false;
    }
}

ScriptStream::Result ScriptStream::next(ScriptCommand& command, ScriptError& error) {
    while (!ended_) {
        const std::size_t end = buffer_.find('\n', start_);
        const bool whole = end != std::string::npos;
        if (!whole && buffer_.size() - start_ <= Script::MaxLineLength) {
            error = {};
            if (fill(error)) continue;
            ended_ = true;
            if (!error.message.empty()) return Result::Error;
            if (start_ == buffer_.size()) return Result::Nothing;
            // The last line, without a line end.
        }
        // A line that is already too long is judged by its first bytes and
        // the rest of the stream is left unread.
        const std::size_t length = whole ? end - start_ : buffer_.size() - start_;
        const std::string_view line(buffer_.data() + start_, length);
        start_ = whole ? end + 1 : buffer_.size();
        const Result result = reader_.read(line, command, error);
        if (result == Result::Error) {
            ended_ = true;
            return result;
        }
        if (result == Result::Command) return result;
    }
    return Result::Nothing;
}
