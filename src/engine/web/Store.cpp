// The persistent store in the browser: the page's localStorage, one entry per
// key, named after the application ("<name>:<key>", the name from AppInfo),
// holding the value as decimal text.
//
// Every set is written at once and every read goes to localStorage, so tabs of
// the same site share the store: a best set in one tab is what the next read
// in another finds. A value that is not a decimal integer (edited by hand, or
// written by something else) is moved aside to "<name>-damaged:<key>" and
// reads 0, so it neither stops the game nor gets lost.
//
// Text values are "<name>-text:<key>"; the outbox's items "<name>-outbox:<id>",
// each holding its place in the order added (a whole number), a newline, and
// its body. An item without a place it can be sorted by is set aside to
// "<name>-outbox-aside:<id>" (the newest few, with why) and counted.
//
// The browser's store is a few megabytes a site, shared with whatever else
// the site keeps. The outbox is bounded (the caller's limits), and it never
// takes the room of the integers: when a value can't be written, waiting
// games move from the browser's store into memory, oldest first, until it
// fits (they are still sent this session). A game that finds no room is kept
// in memory for the session, a text likewise. Only when the browser refuses
// the integers themselves (private modes, blocked site data, a store full of
// other things) are they kept in memory for the session; that is said once
// on the console. Whatever is kept in memory, the rest is still read from the
// browser's store: the player's id and the games waiting stay the same.
#include "engine/Store.h"

#include <emscripten.h>

#include <algorithm>
#include <map>
#include <set>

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

// Whether localStorage can be read and written at all. One that is full
// works: what it holds can be read, and room can be made in it.
EM_JS(int, pageStorageWorks, (const char* prefix), {
    var probe = UTF8ToString(prefix) + '-probe';
    try {
        localStorage.getItem(probe);
    } catch (e) {
        return 0;
    }
    try {
        localStorage.setItem(probe, '1');
        localStorage.removeItem(probe);
        return 1;
    } catch (e) {
        return e && (e.name === 'QuotaExceededError' || e.code === 22) ? 1 : 0;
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

// Keeps an item that can't be sent beside the outbox, with when and why; only
// the newest ten stay, each cut to 64 K characters.
EM_JS(void, pageOutboxAside, (const char* prefix, const char* id, const char* why), {
    var p = UTF8ToString(prefix);
    var item = UTF8ToString(id);
    var start = p + '-outbox-aside:';
    try {
        var text = localStorage.getItem(p + '-outbox:' + item);
        localStorage.removeItem(p + '-outbox:' + item);
        if (text === null) return;
        var aside = [];
        for (var i = 0; i < localStorage.length; ++i) {
            var name = localStorage.key(i);
            if (name !== null && name.indexOf(start) === 0) aside.push([parseInt(localStorage.getItem(name), 10) || 0, name]);
        }
        aside.sort(function (a, b) { return a[0] - b[0]; });
        for (var k = 0; k < aside.length - 9; ++k) localStorage.removeItem(aside[k][1]);
        localStorage.setItem(start + item, Date.now() + '\n' + UTF8ToString(why) + '\n' + text.slice(0, 65536));
    } catch (e) {
        // No room to keep it aside: it is out of the outbox all the same.
    }
});

// The outbox as JSON {"items": [[id, place, length], ...] oldest first,
// "damaged": [id, ...] the items without a place}, kept for takePageText;
// -1 when the storage failed.
EM_JS(int, pageOutboxList, (const char* prefix), {
    Module.hmText = null;
    try {
        var start = UTF8ToString(prefix) + '-outbox:';
        var items = [], damaged = [];
        for (var i = 0; i < localStorage.length; ++i) {
            var name = localStorage.key(i);
            if (name === null || name.indexOf(start) !== 0) continue;
            var text = localStorage.getItem(name) || "";
            var cut = text.indexOf('\n');
            var place = cut > 0 ? text.slice(0, cut) : "";
            if (/^[0-9]{1,15}$/.test(place)) items.push([name.slice(start.length), Number(place), text.length - cut - 1]);
            else damaged.push(name.slice(start.length));
        }
        items.sort(function (a, b) { return a[1] - b[1]; });
        Module.hmText = JSON.stringify({items: items, damaged: damaged});
        return 1;
    } catch (e) {
        return -1;
    }
});

// 1: kept for takePageText, 0: missing, -1: storage failed.
EM_JS(int, pageOutboxBody, (const char* prefix, const char* id), {
    Module.hmText = null;
    try {
        var text = localStorage.getItem(UTF8ToString(prefix) + '-outbox:' + UTF8ToString(id));
        if (text === null) return 0;
        Module.hmText = text.slice(text.indexOf('\n') + 1);
        return 1;
    } catch (e) {
        return -1;
    }
});

// 1: written, 0: no room or refused.
EM_JS(int, pageOutboxWrite, (const char* prefix, const char* id, double place, const char* body), {
    try {
        localStorage.setItem(UTF8ToString(prefix) + '-outbox:' + UTF8ToString(id), String(place) + '\n' + UTF8ToString(body));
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
    bool memory = false;    // the integers are kept in memory
    bool readable = false;  // localStorage answers reads
    std::string path;
    std::map<std::string, int> values;  // in memory only
    std::map<std::string, std::string> texts;
    // Items of the outbox kept in memory this session: ones the browser had
    // no room for, and ones moved out of its store to make room for a value.
    struct Kept {
        double place;
        OutboxItem item;
    };
    std::vector<Kept> outbox;
    std::size_t setAside = 0;
    std::set<std::string> said;

    void sayOnce(const std::string& text) {
        if (said.insert(text).second) say(text);
    }

    void fallBackToMemory(const std::string& why) {
        if (!memory) say(why + "; keeping the store in memory for this session");
        memory = true;
    }

    // An item of the outbox: in the browser's store or kept in memory.
    struct Entry {
        std::string id;
        double place;
        std::size_t bytes;
        bool inMemory;
    };
    // Every item, oldest first; the ones the browser's store holds without a
    // place are set aside on the way.
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        if (readable && pageOutboxList(prefix().c_str()) == 1) {
            if (auto list = Json::parse(web::takePageText())) {
                for (const Json& item : (*list)["items"].items())
                    if (item.items().size() == 3)
                        out.push_back({item.items()[0].text(), item.items()[1].number(),
                                       static_cast<std::size_t>(item.items()[2].number()), false});
                for (const Json& id : (*list)["damaged"].items()) {
                    pageOutboxAside(prefix().c_str(), id.text().c_str(), "its place in the outbox can't be read");
                    ++setAside;
                    say("an item of the outbox had no place in its order; set aside as \"" + prefix() +
                        "-outbox-aside:" + id.text() + "\"");
                }
            }
        }
        for (const Kept& k : outbox) out.push_back({k.item.id, k.place, k.item.body.size(), true});
        std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.place < b.place; });
        return out;
    }

    void remove(const std::string& id) {
        std::erase_if(outbox, [&](const Kept& k) { return k.item.id == id; });
        if (readable) pageOutboxRemove(prefix().c_str(), id.c_str());
    }

    // Moves the oldest item the browser's store holds into memory; false
    // when it holds none.
    bool makeRoom() {
        if (!readable) return false;
        for (const Entry& e : entries()) {
            if (e.inMemory) continue;
            std::string body;
            if (pageOutboxBody(prefix().c_str(), e.id.c_str()) == 1) body = web::takePageText();
            pageOutboxRemove(prefix().c_str(), e.id.c_str());
            outbox.push_back({e.place, {e.id, body}});
            sayOnce("the browser's local storage is full; games waiting to be sent are kept in memory for this "
                    "session to make room for the bests");
            return true;
        }
        return false;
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
    impl_->said.clear();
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
    if (!impl_->memory) {
        // The waiting games give way to the bests, never the other way round.
        do {
            if (pageStorageWrite(prefix().c_str(), key.c_str(), value)) {
                impl_->values.erase(key);
                return;
            }
        } while (impl_->makeRoom());
    }
    impl_->fallBackToMemory("the browser's local storage is full or refuses writes");
    impl_->values[key] = value;
}

std::string Store::getText(const std::string& key) {
    if (!isOpen()) open(defaultPath());
    auto kept = impl_->texts.find(key);
    if (kept != impl_->texts.end()) return kept->second;
    if (impl_->readable && pageTextRead(prefix().c_str(), key.c_str()) == 1) return web::takePageText();
    return "";
}

void Store::setText(const std::string& key, const std::string& value) {
    if (!isOpen()) open(defaultPath());
    if (impl_->readable && pageTextWrite(prefix().c_str(), key.c_str(), value.c_str())) {
        impl_->texts.erase(key);
        return;
    }
    if (impl_->readable) impl_->sayOnce("the browser's local storage has no room for a text; it is kept for this session");
    impl_->texts[key] = value;
}

std::size_t Store::addToOutbox(const std::string& id, const std::string& body, OutboxLimits limits) {
    if (!isOpen()) open(defaultPath());
    Impl& impl = *impl_;
    const std::vector<Impl::Entry> entries = impl.entries();
    double last = 0;
    for (const Impl::Entry& e : entries) {
        if (e.id == id) return 0;
        last = std::max(last, e.place);
    }
    // The newest first: the first one past either limit and all older go.
    std::size_t count = 1, bytes = body.size(), dropped = 0;
    for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
        bytes += e->bytes;
        if (++count > limits.count || bytes > limits.bytes) {
            impl.remove(e->id);
            ++dropped;
        }
    }
    if (!impl.readable || !pageOutboxWrite(prefix().c_str(), id.c_str(), last + 1, body.c_str())) {
        if (impl.readable)
            impl.sayOnce("the browser's local storage has no room for a game waiting to be sent; it is kept for "
                         "this session");
        impl.outbox.push_back({last + 1, {id, body}});
    }
    return dropped;
}

std::vector<std::string> Store::outboxIds() {
    if (!isOpen()) open(defaultPath());
    std::vector<std::string> ids;
    for (const Impl::Entry& e : impl_->entries()) ids.push_back(e.id);
    return ids;
}

std::optional<std::string> Store::outboxBody(const std::string& id) {
    if (!isOpen()) open(defaultPath());
    for (const Impl::Kept& k : impl_->outbox)
        if (k.item.id == id) return k.item.body;
    if (impl_->readable && pageOutboxBody(prefix().c_str(), id.c_str()) == 1) return web::takePageText();
    return std::nullopt;
}

std::vector<Store::OutboxItem> Store::outbox() {
    std::vector<OutboxItem> items;
    for (const std::string& id : outboxIds())
        if (auto body = outboxBody(id)) items.push_back({id, *body});
    return items;
}

void Store::removeFromOutbox(const std::string& id) {
    if (!isOpen()) open(defaultPath());
    impl_->remove(id);
}

void Store::setAsideFromOutbox(const std::string& id, const std::string& why) {
    if (!isOpen()) open(defaultPath());
    std::erase_if(impl_->outbox, [&](const Impl::Kept& k) { return k.item.id == id; });
    if (impl_->readable) pageOutboxAside(prefix().c_str(), id.c_str(), why.c_str());
}

std::size_t Store::outboxSetAside() const { return impl_->setAside; }

std::string Store::defaultPath() { return kLocalStorage; }

}  // namespace engine
