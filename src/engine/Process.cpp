#include "engine/Process.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
std::function<void(int)>& exitHook() {
    static std::function<void(int)> hook;
    return hook;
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
    if (status < floorStatus()) status = floorStatus();
    if (auto& hook = exitHook()) {
        hook(status);
        throw ProcessExit{status};
    }
    std::fflush(nullptr);
    std::exit(status);
}

// Each test that sets a hook plays a run of its own.
void setExitHook(std::function<void(int)> hook) {
    exitHook() = std::move(hook);
    floorStatus() = 0;
}

}  // namespace engine
