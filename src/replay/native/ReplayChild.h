#pragma once
// The end of a replay's process, as the replay worker and the scores service
// (when it starts the game afresh) both wait for it: until it ends or its
// wall-clock time is up, then its whole process group killed (a hung replay,
// or anything it left behind) and the process reaped.
#include <sys/types.h>

#include <chrono>

struct ReplayChild {
    bool timedOut = false;
    int status = 0;  // as waitpid gives it

    // Waits for `pid`, the leader of its own process group, until `deadline`.
    static ReplayChild await(pid_t pid, std::chrono::steady_clock::time_point deadline);
};
