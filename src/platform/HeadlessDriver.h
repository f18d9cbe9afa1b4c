#pragma once
// Runs the game without a window or display, in simulated time only, by a
// script of input, waits, snapshots and screenshots (with the built-in
// player and long waits, a soak run).
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/Options.h"
#include "replay/Script.h"
#include "platform/Session.h"

class HeadlessDriver {
public:
    explicit HeadlessDriver(Options options);
    ~HeadlessDriver();
    HeadlessDriver(const HeadlessDriver&) = delete;
    HeadlessDriver& operator=(const HeadlessDriver&) = delete;

    // Reads the script (a file whole and checked first, a pipe or terminal
    // as it arrives), applies its header, starts the game and plays; returns
    // the exit status: 0 when the script ran to its end, 2 for no script or
    // one that can't be used (a stream's bad line ends the run there), 1 when
    // the game can't start or a snapshot or screenshot could not be written
    // (said on stderr; the run goes on). A Back key in the script ends the
    // process from inside, with 0, or 1 after such a loss.
    int run();

    // Called after each command has run (a checker, a progress meter).
    using AfterCommand = std::function<void(const ScriptCommand&)>;
    // The same with a script already checked, in place of --script.
    int run(const Script& script, const AfterCommand& after = {});

    // Runs already checked commands on a started game. Input still queued
    // after the last command gets one more step, so that a script may end
    // with "key back".
    void runCommands(const Script& script, const AfterCommand& after = {});

private:
    // The commands of a run, one at a time, as ScriptStream::next gives them.
    using NextCommand = std::function<Script::LineReader::Result(ScriptCommand&, ScriptError&)>;
    int play(const NextCommand& next, const AfterCommand& after = {});
    // Applies one header command to the run; false after saying why not.
    bool takeHeader(const ScriptCommand& command, std::optional<StoredValues>& store);
    void execute(const ScriptCommand& command);
    void waitSent(double seconds);
    void writeSnapshot();
    void writeScreenshot(const std::string& name);
    std::filesystem::path screenshotPath(const std::string& name) const;
    // What is wrong with a screenshot command that would write over the
    // store or the script; "" for any other command.
    std::string overwritingScreenshot(const ScriptCommand& command) const;
    void snapshotFailed(const char* why);
    void lostOutput();

    Options options_;
    std::FILE* snapshots_ = stderr;
    bool ownsSnapshots_ = false;
    bool inputPending_ = false;  // queued since the last step
    bool outputLost_ = false;    // a snapshot or screenshot was not written
    bool snapshotFailureSaid_ = false;
};
