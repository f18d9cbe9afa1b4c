#include "app/AdmobHelper.h"

#include "engine/HostBridge.h"

bool AdmobHelper::isAdShowing = true;

namespace {

// Calls the host activity's static void method; false when the host doesn't
// have it (no Java side, wrong class, no such method).
bool callHost(const char* method) {
    return engine::HostBridge::callStaticVoidMethod(AdmobHelper::AppActivityClassName, method);
}

}  // namespace

void AdmobHelper::showAd() {
    if (callHost("showAd")) isAdShowing = true;
}

void AdmobHelper::hideAd() {
    if (callHost("hideAd")) isAdShowing = false;
}
