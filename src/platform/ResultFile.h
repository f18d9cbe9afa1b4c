#pragma once
// The result of a run (--result FILE): one line (replay/RunResult.h) written
// when the run ends, however it ends (the script's end, the Back key inside a
// step, the window closed), for a tool that replays a recording to read
// instead of parsing snapshots.
#include <cstdio>
#include <string>

class ResultFile {
public:
    static ResultFile& instance();

    // Makes the file now, so that one that can't be written stops the run
    // before it starts. False after a message on stderr.
    bool open(const std::string& path);
    // Writes the line and closes the file; nothing when none is open. False
    // (after a message, and with the exit status raised to 1) when the line
    // could not be written.
    bool finish();

    // The line, without its line end, for the game as it is now.
    static std::string line();

private:
    ResultFile() = default;
    std::FILE* file_ = nullptr;
    std::string path_;
};
