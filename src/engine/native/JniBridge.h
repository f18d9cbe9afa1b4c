#pragma once
// The Java side of the host bridge (HostBridge): the VM the library was
// loaded into, and the lookups of static methods in it. In a process without
// a Java VM every lookup fails and the caller goes on; a failed lookup never
// leaves a Java exception pending.
#include <jni.h>

namespace engine {

struct StaticMethodInfo {
    JNIEnv* env = nullptr;
    jclass classId = nullptr;  // a local reference: the caller deletes it
    jmethodID methodId = nullptr;
};

class JniBridge {
public:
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
};

}  // namespace engine
