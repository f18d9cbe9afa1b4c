#pragma once
// Runs the game without a window or display, in simulated time only: either
// a script of input, waits, snapshots and screenshots, or steps without end
// until the game ends (with the built-in player, a soak run).
#include <cstdio>
#include <string>

#include "platform/Options.h"
#include "platform/Script.h"

class HeadlessDriver {
public:
    explicit HeadlessDriver(Options options);
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    // Checks the script, starts the game and plays; returns the exit status:
    // 0 when the script ran to its end (or the game ended), 2 for a script
    // that can't be used, 1 when the game can't start or a file can't be
    // opened. A Back key in the script ends the process from inside with 0.
    int run();

    // Runs already checked commands on a started game. Input still queued
    // after the last command gets one more step, so that a script may end
    // with "key back".
    void runCommands(const Script& script);

private:
    void execute(const ScriptCommand& command);
    void writeSnapshot();
    void writeScreenshot(const std::string& name);

    Options options_;
    std::FILE* snapshots_ = stderr;
    bool ownsSnapshots_ = false;
    bool inputPending_ = false;  // queued since the last step
};
