#include "app/AdmobHelper.h"

#include "engine/HostBridge.h"

bool AdmobHelper::isAdShowing = true;

namespace {

// Calls the host activity's static void method; false when the host doesn't
// have it (no Java side, wrong class, no such method).
bool callHost(const char* method) {
    engine::StaticMethodInfo info;
    if (!engine::HostBridge::getStaticMethodInfo(info, AdmobHelper::AppActivityClassName, method,
                                                 "()V"))
        return false;
    info.env->CallStaticVoidMethod(info.classId, info.methodId);
    // A method that throws has still been reached; its exception must not
    // stay pending into our next call into Java.
    engine::HostBridge::clearException(info.env);
    info.env->DeleteLocalRef(info.classId);
    return true;
}

}  // namespace

void AdmobHelper::showAd() {
    if (callHost("showAd")) isAdShowing = true;
}

void AdmobHelper::hideAd() {
    if (callHost("hideAd")) isAdShowing = false;
}
