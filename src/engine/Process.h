#pragma once
// Ending the process. Tests replace the exit so that the code path that ends
// the game can be checked in-process.
#include <functional>

namespace engine {

// Calls the hook if one is set, else flushes standard streams and std::exit().
// The status is at least the one raised below.
[[noreturn]] void exitProcess(int status);
// A run that has already failed in part (output it could not write) ends with
// at least this status, also when the game itself ends it with success.
void raiseExitStatus(int status);
// With a hook set, exitProcess calls it and then throws ProcessExit, so that
// the code after the exit call does not run. Setting a hook also forgets a
// raised status.
void setExitHook(std::function<void(int)> hook);

// Each runs once when exitProcess is called, the last set first, before the
// hook above or the exit: what must be finished on every way out (a file to
// complete, a thread to end before the exit handlers tear down the libraries
// it runs in). One call per owner: setting it again replaces it.
void setBeforeExit(const void* owner, std::function<void()> beforeExit);

struct ProcessExit {
    int status;
};

}  // namespace engine
