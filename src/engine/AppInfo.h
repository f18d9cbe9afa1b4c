#pragma once
// What the application tells the engine about itself, once, before anything
// else runs. The engine knows no game of its own: until told, it signs its
// messages with no name, keeps its store in memory and lays scenes out in an
// empty window.
#include <string>

#include "engine/Geometry.h"

namespace engine {

struct AppInfo {
    // Signs every line the engine says on stderr ("name: ..."), and names the
    // folder the store is kept in.
    std::string name;
    // The window's size before a view says otherwise.
    Size designSize;
};

void setAppInfo(AppInfo info);
const AppInfo& appInfo();

}  // namespace engine
