#pragma once
// The bridge to static methods of the host app. On a phone and under the
// desktop Java host it reaches Java through JNI (native/JniBridge.h). In the
// browser the page is the host: it answers the same lookups by class path
// and method name with JavaScript functions (web/HostBridge.cpp).

namespace engine {

class HostBridge {
public:
    // Looks up the static method with no arguments and no result ("()V") and
    // calls it. False when the lookup fails; a method that was found and then
    // failed inside has still been reached, and gives true.
    static bool callStaticVoidMethod(const char* classPath, const char* methodName);
};

}  // namespace engine
