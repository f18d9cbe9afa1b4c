#include "engine/Process.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace engine {

namespace {
std::function<void(int)>& exitHook() {
    static std::function<void(int)> hook;
    return hook;
}

std::function<void()>& beforeExitCall() {
    static std::function<void()> call;
    return call;
}

int& floorStatus() {
    static int status = 0;
    return status;
}
}  // namespace

void raiseExitStatus(int status) {
    if (status > floorStatus()) floorStatus() = status;
}

void exitProcess(int status) {
    // Taken out first: what it does may fail and raise the status, and it
    // must not run again if it ends up here itself.
    if (auto last = std::exchange(beforeExitCall(), nullptr)) last();
    if (status < floorStatus()) status = floorStatus();
    if (auto& hook = exitHook()) {
        hook(status);
        throw ProcessExit{status};
    }
    std::fflush(nullptr);
    std::exit(status);
}

void setBeforeExit(std::function<void()> beforeExit) { beforeExitCall() = std::move(beforeExit); }

// Each test that sets a hook plays a run of its own.
void setExitHook(std::function<void(int)> hook) {
    exitHook() = std::move(hook);
    floorStatus() = 0;
}

}  // namespace engine
