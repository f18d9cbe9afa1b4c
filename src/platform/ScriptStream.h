#pragma once
// A script read as it arrives, from a pipe, a FIFO or a terminal: each line
// is checked and handed over as soon as its line end comes, so a script that
// never ends (`yes 'frames 1' | huemunch --headless --script -`) plays in
// bounded memory. A line longer than Script::MaxLineLength is an error on
// its line, found without holding more than that.
#include <cstddef>
#include <string>

#include "replay/Script.h"

class ScriptStream {
public:
    using Result = Script::LineReader::Result;

    // Reads from `fd`, which stays the caller's; `name` is for messages.
    ScriptStream(int fd, std::string name);

    // The next command (Command), a bad line or a read error (Error), or the
    // end of the stream (Nothing). After an Error it stays at the end.
    Result next(ScriptCommand& command, ScriptError& error);

private:
    // Fills the buffer with more bytes; false at the end or on an error.
    bool fill(ScriptError& error);

    int fd_;
    std::string name_;
    Script::LineReader reader_;
    std::string buffer_;    // bytes read and not yet taken as lines
    std::size_t start_ = 0;  // where the unread part of buffer_ starts
    bool ended_ = false;
};
