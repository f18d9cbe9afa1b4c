/*
 * Checks calls from C++ into static Java methods against a real Java VM started inside the test
 * process. The fixture hands that VM to JniBridge, zeroes the counters kept in the Java class and
 * sets the ad flag before each test. The tests then look methods up through JniBridge or call them
 * through AdmobHelper, and judge the outcome by the counters, the flag, standard error and whether
 * a Java exception is pending. VM, counters and flag are shared by the whole process, so a test
 * must not rely on what another left in them.
 */
#include "engine/HostBridge.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <thread>

#include "app/AdmobHelper.h"
#include "engine/native/JniBridge.h"

using engine::HostBridge;
using engine::JniBridge;
using engine::StaticMethodInfo;

// The VM is never destroyed, so what it allocated is still there at exit; in
// sanitizer builds that is not ours to report.
extern "C" const char* __lsan_default_suppressions() {
    // The leak sanitizer finds this function by its unmangled name and drops leaks whose
    // allocation stack passes through a listed library.
    return "leak:libjvm.so\nleak:libjava.so\nleak:libzip.so\nleak:libz.so\n";
}

namespace {

// A VM can be created only once in a process, so every test shares this one.
// Its class path holds a stand-in AppActivity that counts the calls.
JavaVM* testVm() {
    // Runs on the first call alone. A failed start is remembered as null, so each later SetUp
    // stops at its first assertion instead of trying again.
    static JavaVM* vm = [] {
        std::string classPath = std::string("-Djava.class.path=") + HUEMUNCH_TEST_HOST_JAR;
        JavaVMOption options[2];
        // The option holds a bare pointer into classPath, so the string must live until
        // JNI_CreateJavaVM returns.
        options[0].optionString = classPath.data();
        options[1].optionString = const_cast<char*>("-Xrs");  // leave the test's signals alone
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_6;
        args.nOptions = 2;
        args.options = options;
        // An option the VM doesn't know makes the start fail instead of being passed over.
        args.ignoreUnrecognized = JNI_FALSE;
        JavaVM* created = nullptr;
        JNIEnv* env = nullptr;
        return JNI_CreateJavaVM(&created, reinterpret_cast<void**>(&env), &args) == JNI_OK ? created : nullptr;
    }();
    return vm;
}

constexpr const char* activity = AdmobHelper::AppActivityClassName;

class HostBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(testVm(), nullptr) << "no Java VM";
        // Must come before env(), which gives null while the bridge has no VM.
        JniBridge::setJavaVM(testVm());
        env = JniBridge::env();
        ASSERT_NE(env, nullptr);
        activityClass = env->FindClass(activity);
        ASSERT_NE(activityClass, nullptr);
        // Static Java fields outlive a test, so counts would otherwise carry over into the next.
        for (const char* name : {"showAdCalls", "hideAdCalls"})
            env->SetStaticIntField(activityClass, env->GetStaticFieldID(activityClass, name, "I"), 0);
        AdmobHelper::isAdShowing = true;
    }
    // Runs even when SetUp stopped early, hence the null checks.
    void TearDown() override {
        JniBridge::setJavaVM(testVm());
        if (env && activityClass) env->DeleteLocalRef(activityClass);
    }
    int calls(const char* name) {
        return env->GetStaticIntField(activityClass, env->GetStaticFieldID(activityClass, name, "I"));
    }
    void setHideAdThrows() {
        env->SetStaticBooleanField(activityClass, env->GetStaticFieldID(activityClass, "hideAdThrows", "Z"),
                                   JNI_TRUE);
    }

    JNIEnv* env = nullptr;
    jclass activityClass = nullptr;
};

TEST_F(HostBridgeTest, FoundMethodIsCalledOnceAndTheFlagFollows) {
    StaticMethodInfo info;
    ASSERT_TRUE(JniBridge::getStaticMethodInfo(info, activity, "showAd", "()V"));
    EXPECT_EQ(info.env, env);
    EXPECT_NE(info.classId, nullptr);
    EXPECT_NE(info.methodId, nullptr);
    // The lookup hands its caller a local reference to the class, to be deleted here.
    env->DeleteLocalRef(info.classId);
    EXPECT_EQ(calls("showAdCalls"), 0) << "a lookup alone calls nothing";

    // SetUp left the flag true; lowered first, it can show that showAd raises it.
    AdmobHelper::isAdShowing = false;
    AdmobHelper::showAd();
    EXPECT_EQ(calls("showAdCalls"), 1);
    EXPECT_TRUE(AdmobHelper::isAdShowing);
    AdmobHelper::hideAd();
    EXPECT_EQ(calls("hideAdCalls"), 1);
    EXPECT_EQ(calls("showAdCalls"), 1);
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(HostBridgeTest, FailedLookupsCallNothingQuietlyAndLeaveNoExceptionPending) {
    struct Case {
        const char* what;
        const char* classPath;
        const char* method;
        const char* signature;
    };
    // JNI names classes with slashes, so the dotted name finds nothing although the class exists;
    // "(I)V" asks for a showAd that takes an int.
    const Case cases[] = {
        {"missing class", "org/huemunch/NoSuchActivity", "showAd", "()V"},
        {"class named with dots", "org.huemunch.AppActivity", "showAd", "()V"},
        {"missing method", activity, "noSuchMethod", "()V"},
        {"wrong signature", activity, "showAd", "(I)V"},
        {"malformed signature", activity, "showAd", "("},
        {"instance method", activity, "instanceOnly", "()V"},
        {"no class path", nullptr, "showAd", "()V"},
    };
    for (const auto& c : cases) {
        StaticMethodInfo info;
        info.env = env;  // must come back cleared
        testing::internal::CaptureStderr();
        EXPECT_FALSE(JniBridge::getStaticMethodInfo(info, c.classPath, c.method, c.signature)) << c.what;
        // A failed JNI lookup raises a Java exception, which must be cleared here without being
        // printed.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.what;
        EXPECT_EQ(info.env, nullptr) << c.what;
        EXPECT_EQ(info.classId, nullptr) << c.what;
        EXPECT_EQ(info.methodId, nullptr) << c.what;
        EXPECT_FALSE(env->ExceptionCheck()) << c.what;
    }
    EXPECT_EQ(calls("showAdCalls"), 0);
    EXPECT_TRUE(AdmobHelper::isAdShowing);
}

TEST_F(HostBridgeTest, ThrowingHostMethodIsDescribedAndCleared) {
    setHideAdThrows();
    testing::internal::CaptureStderr();
    AdmobHelper::hideAd();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(env->ExceptionCheck());
    EXPECT_NE(said.find("java.lang.IllegalStateException: hideAd failed on purpose"), std::string::npos) << said;
    // The call counts although it threw, and the flag falls too: it records that the host was
    // called, not that the method succeeded.
    EXPECT_EQ(calls("hideAdCalls"), 1);
    EXPECT_FALSE(AdmobHelper::isAdShowing) << "the call reached the host";

    // Nothing left over spoils the next call.
    AdmobHelper::showAd();
    EXPECT_EQ(calls("showAdCalls"), 1);
    EXPECT_TRUE(AdmobHelper::isAdShowing);
}

TEST_F(HostBridgeTest, ExceptionPendingFromElsewhereIsClearedBeforeTheLookup) {
    // JNI allows very few calls while an exception is pending, so the lookup can succeed only once
    // this one is cleared. Its text must still reach standard error.
    env->ThrowNew(env->FindClass("java/lang/IllegalArgumentException"), "left over");
    testing::internal::CaptureStderr();
    StaticMethodInfo info;
    EXPECT_TRUE(JniBridge::getStaticMethodInfo(info, activity, "hideAd", "()V"));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("left over"), std::string::npos);
    EXPECT_FALSE(env->ExceptionCheck());
    if (info.classId) env->DeleteLocalRef(info.classId);
    EXPECT_FALSE(JniBridge::clearException(env)) << "nothing was pending";
}

TEST_F(HostBridgeTest, ThreadWithoutJavaIsAttached) {
    JNIEnv* threadEnv = nullptr;
    // Each attached thread has its own JNIEnv, valid on that thread alone, so the pointer is only
    // compared afterwards. The join makes the results ready to read.
    std::thread([&] {
        threadEnv = JniBridge::env();
        AdmobHelper::showAd();
    }).join();
    EXPECT_NE(threadEnv, nullptr);
    EXPECT_NE(threadEnv, env);
    EXPECT_EQ(calls("showAdCalls"), 1);
}

TEST_F(HostBridgeTest, WithoutAVmEveryLookupFails) {
    JniBridge::setJavaVM(nullptr);
    EXPECT_EQ(JniBridge::javaVM(), nullptr);
    EXPECT_EQ(JniBridge::env(), nullptr);
    StaticMethodInfo info;
    EXPECT_FALSE(JniBridge::getStaticMethodInfo(info, activity, "showAd", "()V"));

    // Each call starts from the flag value it would change, so a flag that moved without a host
    // call would show.
    AdmobHelper::isAdShowing = false;
    AdmobHelper::showAd();
    EXPECT_FALSE(AdmobHelper::isAdShowing);
    AdmobHelper::isAdShowing = true;
    AdmobHelper::hideAd();
    EXPECT_TRUE(AdmobHelper::isAdShowing);

    JniBridge::setJavaVM(testVm());
    // The fixture's env stayed usable throughout: only the bridge's pointer was cleared, while the
    // VM kept running.
    EXPECT_EQ(calls("showAdCalls"), 0);
    EXPECT_EQ(calls("hideAdCalls"), 0);
}

}  // namespace
