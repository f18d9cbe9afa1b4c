#pragma once
// A stand-in for the Java side, so that tests see what the game asks of its
// host without a real VM: a VM whose host activity class has the static
// methods named in `methods`, records every call, and raises a Java exception
// from the method named in `throwing`. Only what the bridge uses is there.
// While one exists the bridge talks to it; it lets go of the bridge when it
// goes.
#include <jni.h>

#include <string>
#include <vector>

namespace testing_support {

class FakeHost {
public:
    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    std::vector<std::string> methods{"showAd", "hideAd"};
    std::string throwing;
    std::vector<std::string> calls;  // in the order they came
    bool pending = false;            // a Java exception not yet cleared
    int described = 0;               // exceptions described on stderr
    int liveClassRefs = 0;           // class references not yet deleted

    int showCalls() const { return count("showAd"); }
    int hideCalls() const { return count("hideAd"); }

private:
    int count(const std::string& method) const;

    JNINativeInterface_ functions_{};
    JNIInvokeInterface_ invoke_{};
    JNIEnv env_{};
    JavaVM vm_{};
    std::vector<std::string> ids_;  // jmethodID = index + 1
};

}  // namespace testing_support
