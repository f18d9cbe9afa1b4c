#pragma once
// The bridge to the host activity's advertisement methods.
class AdmobHelper {
public:
    // Each calls the host's static method of the same name ("()V") on
    // AppActivityClassName; when the lookup fails nothing is called and
    // isAdShowing keeps its value.
    static void showAd();
    static void hideAd();

    static bool isAdShowing;  // true at start
    static constexpr const char* AppActivityClassName = "org/huemunch/AppActivity";
};
