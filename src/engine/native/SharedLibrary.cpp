/*
 * Opens a library and looks up its symbols, keeping the reason for a failure as text.
 */
#include "engine/native/SharedLibrary.h"

#include <dlfcn.h>

namespace engine {

namespace {

std::string lastError(const char* fallback) {
    const char* error = dlerror();
    return error ? error : fallback;
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = lastError(soname);
}

void* SharedLibrary::symbol(const char* name) {
    if (!handle_) return nullptr;
    // Drops any stale error, so lastError can't blame this lookup for an earlier failure.
    dlerror();
    void* found = dlsym(handle_, name);
    if (!found) error_ = lastError(name);
    return found;
}

}  // namespace engine
