// The host bridge on a phone and under the desktop Java host: through JNI.
#include "engine/HostBridge.h"

#include "engine/native/JniBridge.h"

namespace engine {

bool HostBridge::callStaticVoidMethod(const char* classPath, const char* methodName) {
    StaticMethodInfo info;
    if (!JniBridge::getStaticMethodInfo(info, classPath, methodName, "()V")) return false;
    info.env->CallStaticVoidMethod(info.classId, info.methodId);
    // A method that throws has still been reached; its exception must not
    // stay pending into our next call into Java.
    JniBridge::clearException(info.env);
    info.env->DeleteLocalRef(info.classId);
    return true;
}

}  // namespace engine
