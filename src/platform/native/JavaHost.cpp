// The native side of the Java host (org.huemunch.AppActivity): the VM is kept
// for the host bridge, and AppActivity.run runs the game on the calling Java
// thread with the same command line as the executable.
#include <jni.h>

#include <exception>
#include <string>
#include <vector>

#include "engine/native/JniBridge.h"
#include "engine/Log.h"
#include "engine/Utf8.h"
#include "platform/GameMain.h"

namespace {

// JNI's own UTF-8 is "modified" (NUL and characters outside the BMP come out
// differently), which would turn some file names into other ones; so the
// string is read as UTF-16 and converted here. A lone surrogate becomes U+FFFD.
std::string toUtf8(JNIEnv* env, jstring text) {
    std::string out;
    if (!text) return out;
    const jsize length = env->GetStringLength(text);
    const jchar* units = env->GetStringChars(text, nullptr);
    if (!units) {
        env->ExceptionClear();  // out of memory: an empty argument is the safe value
        return out;
    }
    for (jsize i = 0; i < length; ++i) {
        char32_t c = units[i];
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < length && units[i + 1] >= 0xdc00 && units[i + 1] <= 0xdfff) {
            c = 0x10000 + ((c - 0xd800) << 10) + (units[i + 1] - 0xdc00);
            ++i;
        } else if (c >= 0xd800 && c <= 0xdfff) {
            c = 0xfffd;
        }
        engine::appendUtf8(out, c);
    }
    env->ReleaseStringChars(text, units);
    return out;
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    engine::JniBridge::setJavaVM(vm);
    return JNI_VERSION_1_6;
}

extern "C" JNIEXPORT jint JNICALL Java_org_huemunch_AppActivity_run(JNIEnv* env, jclass, jobjectArray args) {
    std::vector<std::string> words{"huemunch"};
    const jsize count = args ? env->GetArrayLength(args) : 0;
    for (jsize i = 0; i < count; ++i) {
        auto word = static_cast<jstring>(env->GetObjectArrayElement(args, i));
        words.push_back(toUtf8(env, word));
        if (word) env->DeleteLocalRef(word);
    }
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    // Nothing may unwind into the VM.
    try {
        return huemunchMain(static_cast<int>(words.size()), argv.data());
    } catch (const std::exception& e) {
        engine::logLine("stopped by an error: %s", e.what());
    } catch (...) {
        engine::logLine("stopped by an unknown error");
    }
    return 1;
}
