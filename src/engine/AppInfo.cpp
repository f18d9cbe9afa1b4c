#include "engine/AppInfo.h"

namespace engine {

namespace {

// Asked for during static start-up too (the first message may come from
// anywhere), so made on first use.
AppInfo& current() {
    static AppInfo info;
    return info;
}

}  // namespace

void setAppInfo(AppInfo info) { current() = std::move(info); }
const AppInfo& appInfo() { return current(); }

}  // namespace engine
