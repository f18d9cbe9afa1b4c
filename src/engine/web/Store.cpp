// The persistent store in the browser: the page's localStorage, one entry per
// key, named after the application ("<name>:<key>", the name from AppInfo),
// holding the value as decimal text.
//
// Every set is written at once and every read goes to localStorage, so tabs of
// the same site share the store: a best set in one tab is what the next read
// in another finds. A value that is not a decimal integer (edited by hand, or
// written by something else) is moved aside to "<name>-damaged:<key>" and
// reads 0, so it neither stops the game nor gets lost. When the browser refuses
// the storage (private modes, blocked site data) or it is full, the values are
// kept in memory for the session; that is said once on the console.
#include "engine/Store.h"

#include <emscripten.h>

#include <map>

#include "engine/AppInfo.h"
#include "engine/Log.h"

namespace engine {

namespace {

constexpr const char* kLocalStorage = "localStorage";

void say(const std::string& text) { logLine("store: %s", text.c_str()); }

// Entries are named "<application>:<key>"; without a name, "store:<key>".
std::string prefix() {
    const std::string& name = appInfo().name;
    return name.empty() ? "store" : name;
}

// Whether localStorage can be read and written at all.
EM_JS(int, pageStorageWorks, (const char* prefix), {
    try {
        var probe = UTF8ToString(prefix) + '-probe';
        localStorage.setItem(probe, '1');
        localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return 0;
    }
});

// 0: missing, 1: read into *value, 2: damaged and moved aside, -1: storage failed.
EM_JS(int, pageStorageRead, (const char* prefix, const char* key, int* value), {
    var name = UTF8ToString(prefix) + ':' + UTF8ToString(key);
    try {
        var text = localStorage.getItem(name);
        if (text === null) return 0;
        if (/^-?[0-9]+$/.test(text)) {
            var n = Number(text);
            n = n > 2147483647 ? 2147483647 : n < -2147483648 ? -2147483648 : n;
            HEAP32[value >> 2] = n;
            return 1;
        }
        var aside = UTF8ToString(prefix) + '-damaged:' + UTF8ToString(key);
        try {
            localStorage.setItem(aside, text);
        } catch (e) {
            // No room to keep it: the damaged text is still dropped from the key.
        }
        localStorage.removeItem(name);
        console.warn(UTF8ToString(prefix) + ': store: "' + name + '" held ' + JSON.stringify(text.slice(0, 40)) +
                     ', not a whole number; kept as "' + aside + '", reading 0');
        return 2;
    } catch (e) {
        return -1;
    }
});

// 1: written, 0: refused or full.
EM_JS(int, pageStorageWrite, (const char* prefix, const char* key, int value), {
    try {
        localStorage.setItem(UTF8ToString(prefix) + ':' + UTF8ToString(key), String(value));
        return 1;
    } catch (e) {
        return 0;
    }
});

}  // namespace

struct Store::Impl {
    bool open = false;
    bool memory = false;
    bool readable = false;  // localStorage answers reads
    std::string path;
    std::map<std::string, int> values;  // in memory only

    void fallBackToMemory(const std::string& why) {
        if (!memory) say(why + "; keeping the store in memory for this session");
        memory = true;
    }
};

Store::Store() : impl_(std::make_unique<Impl>()) {}
Store::~Store() { close(); }

Store& Store::instance() {
    static Store store;
    return store;
}

bool Store::open(const std::string& path) {
    close();
    impl_->open = true;
    if (path.empty() || path == ":memory:") {
        impl_->memory = true;
        impl_->path = ":memory:";
        return true;
    }
    impl_->path = kLocalStorage;
    impl_->readable = true;
    if (!pageStorageWorks(prefix().c_str())) {
        impl_->fallBackToMemory("the browser refuses its local storage");
        return false;
    }
    return true;
}

void Store::close() {
    impl_->open = false;
    impl_->memory = false;
    impl_->readable = false;
    impl_->path.clear();
    impl_->values.clear();
}

bool Store::isOpen() const { return impl_->open; }
bool Store::inMemory() const { return impl_->memory; }
const std::string& Store::path() const { return impl_->path; }

int Store::getInteger(const std::string& key, int defaultValue) {
    if (!isOpen()) open(defaultPath());
    // What this session had to keep in memory is newer than the page's copy.
    auto kept = impl_->values.find(key);
    if (kept != impl_->values.end()) return kept->second;
    if (impl_->readable) {
        int value = 0;
        switch (pageStorageRead(prefix().c_str(), key.c_str(), &value)) {
        case 1: return value;
        case -1:
            impl_->readable = false;
            impl_->fallBackToMemory("can't read the browser's local storage");
            break;
        default: break;
        }
    }
    return defaultValue;
}

void Store::setInteger(const std::string& key, int value) {
    if (!isOpen()) open(defaultPath());
    if (!impl_->memory && pageStorageWrite(prefix().c_str(), key.c_str(), value)) return;
    impl_->fallBackToMemory("the browser's local storage is full or refuses writes");
    impl_->values[key] = value;
}

std::string Store::defaultPath() { return kLocalStorage; }

}  // namespace engine
