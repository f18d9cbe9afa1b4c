#include "engine/Process.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
std::function<void(int)>& exitHook() {
    static std::function<void(int)> hook;
    return hook;
}
}  // namespace

void exitProcess(int status) {
    if (auto& hook = exitHook()) {
        hook(status);
        throw ProcessExit{status};
    }
    std::fflush(nullptr);
    std::exit(status);
}

void setExitHook(std::function<void(int)> hook) { exitHook() = std::move(hook); }

}  // namespace engine
