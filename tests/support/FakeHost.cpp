/*
 * Fills two JNI function tables with lambdas and hands the bridge a VM built on them. Each lambda
 * reaches the one live fake through a file-level pointer, so lookups and calls read and change its
 * public fields. A failed lookup returns null and sets the pending flag, which stays set until
 * ExceptionClear.
 */
#include "FakeHost.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

#include "app/AdmobHelper.h"
#include "engine/native/JniBridge.h"

namespace testing_support {

namespace {

// JNI calls plain functions; they reach the one fake alive through this.
FakeHost* host = nullptr;
// Only its address matters: it serves as the class reference and is recognised again on deletion.
char classToken;

}  // namespace

// Lambdas without captures, as JNI wants plain functions; written here they
// may use the fake's own fields.
FakeHost::FakeHost() {
    host = this;
    invoke_.GetEnv = [](JavaVM*, void** out, jint) -> jint {
        *out = &host->env_;
        return JNI_OK;
    };
    functions_.FindClass = [](JNIEnv*, const char* name) -> jclass {
        if (std::strcmp(name, AdmobHelper::AppActivityClassName) != 0) {
            host->pending = true;  // NoClassDefFoundError
            return nullptr;
        }
        ++host->liveClassRefs;
        return reinterpret_cast<jclass>(&classToken);
    };
    functions_.GetStaticMethodID = [](JNIEnv*, jclass, const char* name,
                                      const char* signature) -> jmethodID {
        for (const auto& m : host->methods) {
            if (m == name && std::strcmp(signature, "()V") == 0) {
                host->ids_.push_back(name);
                // The size after the push makes ids start at 1, since a null id would read as not
                // found: the first lookup gives 1, which the call turns back into index 0.
                return reinterpret_cast<jmethodID>(host->ids_.size());
            }
        }
        host->pending = true;  // NoSuchMethodError
        return nullptr;
    };
    // The variadic CallStaticVoidMethod of jni.h forwards to this V entry.
    functions_.CallStaticVoidMethodV = [](JNIEnv*, jclass, jmethodID id, va_list) {
        const std::string& name = host->ids_.at(reinterpret_cast<std::size_t>(id) - 1);
        host->calls.push_back(name);
        // The call is recorded first, so a throwing one still counts.
        if (name == host->throwing) host->pending = true;
    };
    functions_.ExceptionCheck = [](JNIEnv*) -> jboolean { return host->pending ? JNI_TRUE : JNI_FALSE; };
    functions_.ExceptionClear = [](JNIEnv*) { host->pending = false; };
    functions_.ExceptionDescribe = [](JNIEnv*) { ++host->described; };
    functions_.DeleteLocalRef = [](JNIEnv*, jobject ref) {
        if (ref == reinterpret_cast<jobject>(&classToken)) --host->liveClassRefs;
    };
    env_.functions = &functions_;
    vm_.functions = &invoke_;
    engine::JniBridge::setJavaVM(&vm_);
}

FakeHost::~FakeHost() {
    engine::JniBridge::setJavaVM(nullptr);
    if (host == this) host = nullptr;
}

int FakeHost::count(const std::string& method) const {
    return static_cast<int>(std::count(calls.begin(), calls.end(), method));
}

}  // namespace testing_support
