#pragma once
// Ending the process. Tests replace the exit so that the code path that ends
// the game can be checked in-process.
#include <functional>

namespace engine {

// Calls the hook if one is set, else flushes standard streams and std::exit().
[[noreturn]] void exitProcess(int status);
// With a hook set, exitProcess calls it and then throws ProcessExit, so that
// the code after the exit call does not run.
void setExitHook(std::function<void(int)> hook);

struct ProcessExit {
    int status;
};

}  // namespace engine
