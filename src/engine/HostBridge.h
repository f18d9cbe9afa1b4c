#pragma once
// The bridge to static methods of the host app. On a phone and under the
// desktop Java host it reaches Java through JNI: in a process without a Java
// VM every lookup fails and the caller goes on, and a failed lookup never
// leaves a Java exception pending. In the browser the page is the host: it
// answers the same lookups by class path and method name with JavaScript
// functions (web/HostBridge.cpp).
#ifndef __EMSCRIPTEN__
#include <jni.h>
#endif

namespace engine {

#ifndef __EMSCRIPTEN__
struct StaticMethodInfo {
    JNIEnv* env = nullptr;
    jclass classId = nullptr;  // a local reference: the caller deletes it
    jmethodID methodId = nullptr;
};
#endif

class HostBridge {
public:
    // Looks up the static method with no arguments and no result ("()V") and
    // calls it. False when the lookup fails; a method that was found and then
    // failed inside has still been reached, and gives true.
    static bool callStaticVoidMethod(const char* classPath, const char* methodName);

#ifndef __EMSCRIPTEN__
    // The VM the library was loaded into (set from JNI_OnLoad); null if none.
    static void setJavaVM(JavaVM* vm);
    static JavaVM* javaVM();
    // The JNIEnv of the calling thread, attaching it if needed; null without a VM.
    static JNIEnv* env();
    // Looks up a static method by class path ("org/x/Y"), name and signature.
    static bool getStaticMethodInfo(StaticMethodInfo& info, const char* classPath,
                                    const char* methodName, const char* signature);
    // Describes and clears a pending Java exception; true if there was one.
    static bool clearException(JNIEnv* env);
#endif
};

}  // namespace engine
