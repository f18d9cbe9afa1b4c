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
//
// Text values are "<name>-text:<key>"; the outbox's items "<name>-outbox:<id>",
// each holding its place in the order added, a newline, and its body.
#include "engine/Store.h"

#include <emscripten.h>

#include <algorithm>
#include <map>

#include "engine/Json.h"

#include "engine/AppInfo.h"
#include "engine/Log.h"
#include "engine/web/PageText.h"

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

// 1: kept for takePageText, 0: missing, -1: storage failed.
EM_JS(int, pageTextRead, (const char* prefix, const char* key), {
    Module.hmText = null;
    try {
        var text = localStorage.getItem(UTF8ToString(prefix) + '-text:' + UTF8ToString(key));
        if (text === null) return 0;
        Module.hmText = text;
        return 1;
    } catch (e) {
        return -1;
    }
});

EM_JS(int, pageTextWrite, (const char* prefix, const char* key, const char* value), {
    try {
        localStorage.setItem(UTF8ToString(prefix) + '-text:' + UTF8ToString(key), UTF8ToString(value));
        return 1;
    } catch (e) {
        return 0;
    }
});

// The outbox's items as a JSON array of [id, body], oldest first, kept for
// takeText; -1 when the storage failed.
EM_JS(int, pageOutboxRead, (const char* prefix), {
    Module.hmText = null;
    try {
        var start = UTF8ToString(prefix) + '-outbox:';
        var items = [];
        for (var i = 0; i < localStorage.length; ++i) {
            var name = localStorage.key(i);
            if (name === null || name.indexOf(start) !== 0) continue;
            var text = localStorage.getItem(name) || "";
            var cut = text.indexOf('\n');
            var seq = Number(text.slice(0, cut));
            if (cut < 0 || !isFinite(seq)) continue;
            items.push([seq, name.slice(start.length), text.slice(cut + 1)]);
        }
        items.sort(function (a, b) { return a[0] - b[0]; });
        Module.hmText = JSON.stringify(items.map(function (item) { return [item[1], item[2]]; }));
        return 1;
    } catch (e) {
        return -1;
    }
});

// Adds after the newest and drops the oldest beyond `keep`; 0 when refused.
EM_JS(int, pageOutboxAdd, (const char* prefix, const char* id, const char* body, int keep), {
    try {
        var start = UTF8ToString(prefix) + '-outbox:';
        var name = start + UTF8ToString(id);
        if (localStorage.getItem(name) !== null) return 1;
        var items = [];
        for (var i = 0; i < localStorage.length; ++i) {
            var other = localStorage.key(i);
            if (other === null || other.indexOf(start) !== 0) continue;
            var seq = parseInt(localStorage.getItem(other) || "", 10);
            items.push([isFinite(seq) ? seq : 0, other]);
        }
        var last = items.reduce(function (m, item) { return Math.max(m, item[0]); }, 0);
        localStorage.setItem(name, String(last + 1) + '\n' + UTF8ToString(body));
        items.push([last + 1, name]);
        items.sort(function (a, b) { return a[0] - b[0]; });
        for (var k = 0; k < items.length - keep; ++k) localStorage.removeItem(items[k][1]);
        return 1;
    } catch (e) {
        return 0;
    }
});

EM_JS(void, pageOutboxRemove, (const char* prefix, const char* id), {
    try {
        localStorage.removeItem(UTF8ToString(prefix) + '-outbox:' + UTF8ToString(id));
    } catch (e) {
    }
});

}  // namespace

struct Store::Impl {
    bool open = false;
    bool memory = false;
    bool readable = false;  // localStorage answers reads
    std::string path;
    std::map<std::string, int> values;  // in memory only
    std::map<std::string, std::string> texts;
    std::vector<OutboxItem> outbox;  // in memory, when the page's storage failed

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
    impl_->texts.clear();
    impl_->outbox.clear();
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

std::string Store::getText(const std::string& key) {
    if (!isOpen()) open(defaultPath());
    auto kept = impl_->texts.find(key);
    if (kept != impl_->texts.end()) return kept->second;
    if (impl_->readable && !impl_->memory && pageTextRead(prefix().c_str(), key.c_str()) == 1) return web::takePageText();
    return "";
}

void Store::setText(const std::string& key, const std::string& value) {
    if (!isOpen()) open(defaultPath());
    if (!impl_->memory && pageTextWrite(prefix().c_str(), key.c_str(), value.c_str())) return;
    impl_->fallBackToMemory("the browser's local storage is full or refuses writes");
    impl_->texts[key] = value;
}

void Store::addToOutbox(const std::string& id, const std::string& body, std::size_t keep) {
    if (!isOpen()) open(defaultPath());
    if (!impl_->memory &&
        pageOutboxAdd(prefix().c_str(), id.c_str(), body.c_str(), static_cast<int>(std::min<std::size_t>(keep, 1u << 20))))
        return;
    impl_->fallBackToMemory("the browser's local storage is full or refuses writes");
    auto& items = impl_->outbox;
    if (std::none_of(items.begin(), items.end(), [&](const OutboxItem& i) { return i.id == id; }))
        items.push_back({id, body});
    if (items.size() > keep) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(keep));
}

std::vector<Store::OutboxItem> Store::outbox() {
    if (!isOpen()) open(defaultPath());
    if (impl_->memory || !impl_->readable) return impl_->outbox;
    std::vector<OutboxItem> items;
    if (pageOutboxRead(prefix().c_str()) != 1) return impl_->outbox;
    if (auto list = Json::parse(web::takePageText()))
        for (const Json& item : list->items())
            if (item.items().size() == 2) items.push_back({item.items()[0].text(), item.items()[1].text()});
    return items;
}

void Store::removeFromOutbox(const std::string& id) {
    if (!isOpen()) open(defaultPath());
    std::erase_if(impl_->outbox, [&](const OutboxItem& i) { return i.id == id; });
    if (!impl_->memory) pageOutboxRemove(prefix().c_str(), id.c_str());
}

std::string Store::defaultPath() { return kLocalStorage; }

}  // namespace engine
