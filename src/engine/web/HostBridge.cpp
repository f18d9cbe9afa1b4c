// The host bridge in the browser: the page is the host. It keeps its host
// objects in Module.hostClasses, one per class path (such as
// "org/example/AppActivity"), whose functions are the static methods. A
// class or function that isn't there is a failed lookup, as in a process
// without Java.
#include "engine/HostBridge.h"

#include <emscripten.h>

namespace engine {

namespace {

// 0: not found; 1: called (a function that throws has still been reached; what
// it threw goes to the console).
EM_JS(int, callPageStatic, (const char* classPath, const char* methodName), {
    var classes = (typeof Module !== 'undefined' && Module.hostClasses) || {};
    var host = classes[UTF8ToString(classPath)];
    var method = host && host[UTF8ToString(methodName)];
    if (typeof method !== 'function') return 0;
    try {
        method.call(host);
    } catch (e) {
        console.error('host: ' + UTF8ToString(methodName) + ' failed:', e);
    }
    return 1;
});

}  // namespace

bool HostBridge::callStaticVoidMethod(const char* classPath, const char* methodName) {
    if (!classPath || !methodName) return false;
    return callPageStatic(classPath, methodName) != 0;
}

}  // namespace engine
