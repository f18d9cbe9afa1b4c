#include "engine/AlsaMessages.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>

namespace engine {

namespace {

std::atomic<int> droppedCount{0};

// The handler type of ALSA's snd_lib_error_set_handler.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);
using SetAlsaErrorHandler = int (*)(AlsaErrorHandler);

void dropMessage(const char*, int, const char*, int, const char*, ...) { ++droppedCount; }

}  // namespace

void AlsaMessages::quiet() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* debug = std::getenv("LIBASOUND_DEBUG");
    if (debug && *debug && std::strcmp(debug, "0") != 0) return;
    // SDL opens the same library by this name when it starts its ALSA
    // driver, so it finds it loaded, with this handler; the handle stays
    // open for the process's life.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!alsa) return;
    auto set = reinterpret_cast<SetAlsaErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set) set(&dropMessage);
}

int AlsaMessages::dropped() { return droppedCount.load(); }

}  // namespace engine
