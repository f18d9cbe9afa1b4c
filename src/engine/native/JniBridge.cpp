#include "engine/native/JniBridge.h"

#include <pthread.h>

#include <atomic>
#include <cstdio>

#include "engine/Log.h"

namespace engine {

namespace {

std::atomic<JavaVM*> javaVm{nullptr};

// Threads that we attached are detached again when they end; the VM can't
// shut down while a finished thread is still attached.
pthread_key_t attachedKey;
pthread_once_t attachedKeyOnce = PTHREAD_ONCE_INIT;

void detachOnExit(void* vm) { static_cast<JavaVM*>(vm)->DetachCurrentThread(); }
void makeAttachedKey() { pthread_key_create(&attachedKey, detachOnExit); }

void sayOnce(std::atomic<bool>& said, const char* text, int code) {
    if (!said.exchange(true)) logLine("host bridge: %s (JNI error %d)", text, code);
}

}  // namespace

void JniBridge::setJavaVM(JavaVM* vm) { javaVm = vm; }

JavaVM* JniBridge::javaVM() { return javaVm; }

JNIEnv* JniBridge::env() {
    JavaVM* vm = javaVm;
    if (!vm) return nullptr;
    JNIEnv* env = nullptr;
    const jint rc = vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) {
        static std::atomic<bool> said{false};
        sayOnce(said, "the Java VM does not offer JNI 1.6", rc);
        return nullptr;
    }
    const jint attached = vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
    if (attached != JNI_OK) {
        static std::atomic<bool> said{false};
        sayOnce(said, "can't attach this thread to the Java VM", attached);
        return nullptr;
    }
    pthread_once(&attachedKeyOnce, makeAttachedKey);
    pthread_setspecific(attachedKey, vm);
    return env;
}

bool JniBridge::getStaticMethodInfo(StaticMethodInfo& info, const char* classPath, const char* methodName,
                                     const char* signature) {
    info = StaticMethodInfo{};
    if (!classPath || !methodName || !signature) return false;
    JNIEnv* env = JniBridge::env();
    if (!env) return false;
    // Someone else's exception would make every call below undefined.
    clearException(env);

    // A host without this class or method is normal (the game goes on
    // without adverts), so the NoClassDefFoundError and NoSuchMethodError
    // are dropped quietly.
    jclass classId = env->FindClass(classPath);
    if (!classId || env->ExceptionCheck()) {
        env->ExceptionClear();
        if (classId) env->DeleteLocalRef(classId);
        return false;
    }
    jmethodID methodId = env->GetStaticMethodID(classId, methodName, signature);
    if (!methodId || env->ExceptionCheck()) {
        env->ExceptionClear();
        env->DeleteLocalRef(classId);
        return false;
    }
    info.env = env;
    info.classId = classId;
    info.methodId = methodId;
    return true;
}

bool JniBridge::clearException(JNIEnv* env) {
    if (!env || !env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    env->ExceptionClear();
    return true;
}

}  // namespace engine
