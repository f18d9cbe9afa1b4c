#include "engine/Process.h"

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace engine {

namespace {
std::function<void(int)>& exitHook() {
    static std::function<void(int)> hook;
    return hook;
}

struct BeforeExit {
    const void* owner;
    std::function<void()> call;
};

std::vector<BeforeExit>& beforeExitCalls() {
    static std::vector<BeforeExit> calls;
    return calls;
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
    // Taken out first: what they do may fail and raise the status, and none
    // must run again if it ends up here itself.
    const auto calls = std::exchange(beforeExitCalls(), {});
    for (auto each = calls.rbegin(); each != calls.rend(); ++each) each->call();
    if (status < floorStatus()) status = floorStatus();
    if (auto& hook = exitHook()) {
        hook(status);
        throw ProcessExit{status};
    }
    std::fflush(nullptr);
    std::exit(status);
}

void setBeforeExit(const void* owner, std::function<void()> beforeExit) {
    auto& calls = beforeExitCalls();
    std::erase_if(calls, [owner](const BeforeExit& each) { return each.owner == owner; });
    calls.push_back({owner, std::move(beforeExit)});
}

// Each test that sets a hook plays a run of its own.
void setExitHook(std::function<void(int)> hook) {
    exitHook() = std::move(hook);
    floorStatus() = 0;
}

}  // namespace engine
