#include "platform/native/DriverPreload.h"

#include <dlfcn.h>
#include <link.h>
#include <limits.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

namespace {

bool softwareAsked() {
    const char* driver = std::getenv("SDL_RENDER_DRIVER");
    return driver && strcasecmp(driver, "software") == 0;
}

// Mesa builds one driver under many names, a hard link for each kind of
// graphics card, and the dynamic linker knows a library by its file, not its
// name: loading the software one stands for whichever the display picks. It
// lives in LIBGL_DRIVERS_PATH's first folder when that is set, else in dri/
// beside Mesa's GLX library.
std::string mesaDriver(void* mesaGlx) {
    constexpr const char* name = "/swrast_dri.so";
    if (const char* path = std::getenv("LIBGL_DRIVERS_PATH"); path && *path)
        return std::string(path, std::strcspn(path, ":")) + name;
    char folder[PATH_MAX] = {};
    if (!mesaGlx || dlinfo(mesaGlx, RTLD_DI_ORIGIN, folder) != 0) return {};
    return std::string(folder) + "/dri" + name;
}

// With the flags SDL and Mesa's loader open them with, so that their own
// calls only find them. The handles are kept: SDL would load the same.
void preload() {
    dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
    void* mesaGlx = dlopen("libGLX_mesa.so.0", RTLD_LAZY | RTLD_LOCAL);
    const std::string driver = mesaDriver(mesaGlx);
    if (!driver.empty()) dlopen(driver.c_str(), RTLD_NOW | RTLD_GLOBAL);
    dlerror();  // a failure is SDL's to meet and to say
}

}  // namespace

DriverPreload::DriverPreload() {
    if (softwareAsked()) return;
    try {
        thread_ = std::thread(preload);
    } catch (const std::system_error&) {
        // No thread: SDL loads the driver itself, as it would anyway.
    }
}

DriverPreload::~DriverPreload() {
    if (thread_.joinable()) thread_.join();
}
