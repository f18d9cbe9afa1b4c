/*
 * Answers the HTTP calls of the scores API and serves the site's files, with the boards kept in
 * memory and the database as the lasting record. A sent game passes cheap checks on the calling
 * thread, waits for a pool thread that replays its recording, and goes to a group commit; it joins
 * the boards once stored, and the reply's callback travels along that whole path. A maintenance
 * thread takes in listings, renames and removals from the database, so boards follow what other
 * copies of the service write. Loading comes before the first refresh, because the refresh asks
 * for what lies past the numbers loading saw. Names, removed players and the last trouble each
 * have their own mutex, since network, pool, commit and maintenance work meet there.
 */
#include "scores/ScoresService.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>

#include <boost/asio/post.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <thread>

#include "scores/Clock.h"
#include "scores/Json.h"
#include "scores/KeptRecording.h"
#include "scores/PlayerName.h"
#include "replay/GameModes.h"
#include "replay/native/RecordingCheck.h"

namespace scores {

namespace {

// "Quick Run", or a stand-in for a number that is no mode.
std::string modeName(long long mode) {
    const GameModeInfo* info = GameModes::find(mode);
    return info ? std::string(info->name) : "of no mode";
}

// The value of `name` in a query string, undecoded (ids and numbers need no
// decoding), or nothing.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    // `start` is one past the last '&', and the end of the text counts as an '&' too. In
    // "top=5&period=day" the items are [0,5) and [6,16); `start` then becomes 17, past the size of
    // 16, and the loop ends.
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string_view::npos) end = query.size();
        const std::string_view item = query.substr(start, end - start);
        start = end + 1;
        const auto eq = item.find('=');
        // The first item of that name wins over later ones. An item without '=' ("top") gives "",
        // not nothing, so the caller can refuse it instead of taking its default.
        if (item.substr(0, eq) == name) return std::string(eq == std::string_view::npos ? "" : item.substr(eq + 1));
    }
    return std::nullopt;
}

// The name is handed in because finding it takes the service's renames (nameOf), which a free
// function can't see.
std::string entryJson(const BoardEntry& e, const std::string& name) {
    return JsonObject()
        .add("rank", e.rank)
        .add("name", name)
        .add("score", e.score)
        .add("at", isoTime(e.at))
        .str();
}

Reply tooMany(int seconds, const char* what) {
    Reply r = errorReply(429, std::string("too many ") + what + " from here; try again in " + std::to_string(seconds) +
                                  (seconds == 1 ? " second" : " seconds"));
    r.headers.emplace_back("Retry-After", std::to_string(seconds));
    return r;
}

// The reason given here also becomes the name this refusal is counted under, when the reply goes
// through the `finish` of handle().
Reply unavailable() {
    Reply r = errorReply(503, "the scores' database can't be reached just now; try again soon", "no-database");
    r.headers.emplace_back("Retry-After", "5");
    return r;
}

// The service can't judge the game now, for a reason of its own: the client
// keeps the game and sends it again.
Reply troubled(const std::string& reason, const std::string& sentence) {
    Reply r = errorReply(503, "the service can't replay games just now (" + sentence + "); try again later", reason);
    r.headers.emplace_back("Retry-After", "30");
    return r;
}

// The key a player's limits count under, apart from the addresses': "p:"
// and the id, made without a string of its own.
class PlayerKey {
public:
    // Cuts the id at 36 characters, the written length of a UUID, so the copy below can't run past
    // the array: size_ is at most 38.
    explicit PlayerKey(std::string_view id) : size_(2 + std::min(id.size(), sizeof text_ - 2)) {
        text_[0] = 'p';
        text_[1] = ':';
        std::copy_n(id.begin(), size_ - 2, text_ + 2);
    }
    // The view points into this object, so the key must outlive its use. A temporary in a call's
    // argument does: it lives to the end of the full expression.
    operator std::string_view() const { return {text_, size_}; }

private:
    char text_[2 + 36];
    std::size_t size_;
};

// A number no other service of this process had.
std::uint64_t nextInstance() {
    // The first service gets 1, which leaves 0 to mean "no service yet" in the entries board()
    // keeps for each thread.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

std::string isoTime(std::int64_t millis) {
    // The civil date of a day count, by hand: gmtime_r takes the time zone's
    // lock, and every board read formats ten of these.
    std::int64_t seconds = millis / 1000;
    // Division rounds toward zero, but a moment before 1970 belongs to the second below it. For -1
    // ms the quotient is 0 and the remainder -1, so the second becomes -1; the day below is then
    // -1 with 86399 seconds, which is 1969-12-31T23:59:59Z.
    if (millis % 1000 < 0) --seconds;
    std::int64_t days = seconds / 86400, rest = seconds % 86400;
    if (rest < 0) rest += 86400, --days;
    // Counting years from 1 March puts the leap day at a year's end, so the month lengths before
    // it are the same in every year. 1970-01-01, day 0, becomes day 719468.
    days += 719468;  // from 0000-03-01
    // An era is 400 Gregorian years, 146097 days, after which the calendar repeats. Taking 146096
    // off a negative count first makes the division round down instead of toward zero, so dayOfEra
    // stays within 0 to 146096.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives whole years. For
    // 1970-01-01 the era is 4 and dayOfEra 135080: (135080 - 92 + 3 - 0) / 365 = 369.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    // The day within the year that starts in March, from 0: 135080 - (134685 + 92 - 3) = 306 for
    // 1970-01-01.
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // March to July last 153 days together, and August to December repeat the same lengths, so
    // this line of slope 153/5 finds the month, with March as 0. Day 306 gives 1532 / 153 = 10,
    // which is January.
    const std::int64_t mp = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the year that began the March before, so the civil year is one
    // more: 369 + 1600 + 1 = 1970.
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2);
    std::string text = "0000-00-00T00:00:00Z";
    // Writes from the last digit back and fills with zeros: put(5, 7, 2) turns the month into
    // "07". A value with more digits than its place would lose the leading ones.
    auto put = [&](std::size_t at, std::int64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    // The text has four places for the year, so years outside 0 to 9999 are shown as the nearest
    // that fits.
    put(0, std::clamp<std::int64_t>(year, 0, 9999), 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, rest / 3600, 2);
    // For rest = 73999 the three fields are 20, 1233 % 60 = 33 and 19, so the time reads 20:33:19.
    put(14, rest / 60 % 60, 2);
    put(17, rest % 60, 2);
    return text;
}

std::optional<std::int64_t> parseIsoTime(std::string_view text) {
    // 2026-12-24T20:13:19Z or 2026-12-24T20:13:19.123Z
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        // Checked before any character is read, so a field that would run past the end is refused,
        // not read.
        if (at + n > text.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    // The length is tested first: the fixed positions after it then all lie inside the text. At
    // exactly 20 characters the 'Z' is at position 19 and there is no fraction.
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text.back() != 'Z')
        return std::nullopt;
    const auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2), hour = digits(11, 2),
               minute = digits(14, 2), second = digits(17, 2);
    // Second 60 is let in for leap seconds; timegm carries it over, so 23:59:60 becomes 00:00:00
    // of the next day.
    if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12 || *day < 1 ||
        *day > 31 || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    int millis = 0;
    if (text.size() > 20) {
        // Between the point and the 'Z' there must be 1 to 9 digits: 22 characters hold one, 30
        // hold nine. Nine digits still fit an int, so digits() can't overflow on them.
        if (text[19] != '.' || text.size() < 22 || text.size() > 30) return std::nullopt;
        const auto fraction = digits(20, text.size() - 21);
        if (!fraction) return std::nullopt;
        std::string_view f = text.substr(20, text.size() - 21);
        // Only the first three digits count and the rest are cut off, not rounded: ".1239" gives
        // 123. Fewer than three are scaled up: ".5" gives 5, then 50, then 500.
        millis = *digits(20, std::min<std::size_t>(3, f.size()));
        for (std::size_t i = f.size(); i < 3; ++i) millis *= 10;
    }
    // A tm counts years from 1900 and months from 0. timegm reads it as UTC; mktime would apply
    // the machine's time zone.
    std::tm tm{};
    tm.tm_year = *year - 1900;
    tm.tm_mon = *month - 1;
    tm.tm_mday = *day;
    tm.tm_hour = *hour;
    tm.tm_min = *minute;
    tm.tm_sec = *second;
    const std::time_t seconds = timegm(&tm);
    // Refuses times before 1970, and with them timegm's failure value of -1.
    if (seconds < 0) return std::nullopt;
    return static_cast<std::int64_t>(seconds) * 1000 + millis;
}

// The reason is set twice: in the body for the client, and in the Reply itself, where handle()
// reads it to count the refusal without parsing JSON. An empty reason leaves the field out of the
// body.
Reply errorReply(unsigned status, const std::string& sentence, const std::string& reason) {
    Reply r;
    r.status = status;
    JsonObject body;
    body.add("error", sentence);
    if (!reason.empty()) body.add("reason", reason);
    r.body = body.str();
    r.reason = reason;
    return r;
}

// `settings` is copied here, not moved: the argument beside it reads settings.rules, and the order
// in which arguments are evaluated isn't fixed.
ScoresService::ScoresService(ServiceSettings settings, std::unique_ptr<Database> database, Replayer replayer,
                             std::optional<Site> site)
    : ScoresService(settings, std::move(database), std::vector<Build>{{settings.rules, std::move(replayer)}},
                    std::move(site)) {}

ScoresService::ScoresService(ServiceSettings settings, std::unique_ptr<Database> database, std::vector<Build> builds,
                             std::optional<Site> site)
    : settings_(std::move(settings)),
      database_(std::move(database)),
      builds_(std::move(builds)),
      site_(std::move(site)),
      instance_(nextInstance()),
      gameLimit_(settings_.gamesPerMinute),
      readLimit_(settings_.readsPerMinute),
      pool_(static_cast<std::size_t>(settings_.replayThreads)) {
    // The order matters: the tables are made ready, the boards are loaded, and refresh() then
    // takes in what landed since, as well as the renames, which load() doesn't read. Nothing
    // catches a lost database here, so it ends the construction, before the maintenance thread
    // exists.
    database_->prepare();
    load();
    refresh();
    // Committing is part of verifying: it too stays off the network threads'
    // processors. On a connection of its own, so that a replay's lookups
    // never wait for a commit's sync.
    committing_ = database_->another();
    commits_ = std::make_unique<GroupCommit>(committing_ ? *committing_ : *database_, [this] { keepToReplayCpus(); });
    // Started last, since from its first tick it uses the database, the boards and the cursors set
    // up above.
    maintainer_ = std::thread([this] { maintain(); });
}

ScoresService::~ScoresService() {
    {
        // Set under the mutex, so the maintenance thread can't miss it between testing `stopping_`
        // and going to sleep.
        std::lock_guard lock(maintainMutex_);
        stopping_ = true;
    }
    maintainWake_.notify_all();
    maintainer_.join();
    // The pool goes before the commits: a replay still running may hand its game to `commits_`,
    // which must exist until the last of them is done.
    pool_.join();
    commits_.reset();
}

void ScoresService::load() {
    const std::int64_t now = Clock::nowMillis();
    const std::int64_t day = periodStart(Period::day, now), week = periodStart(Period::week, now);
    // The rows go straight into the board as they are read, and loaded() closes the load. The
    // number returned is where the listings' cursor starts, so refresh() asks for later ones and
    // not for the whole history.
    const std::int64_t last = database_->bests(day, week, [this](const BestGame& best) { board_.load(best); });
    board_.loaded(day, week, last);
    seen_ = SeqCursor(last);
    {
        const auto removed = database_->removedPlayers();
        std::lock_guard lock(removedMutex_);
        removedPlayers_ = {removed.begin(), removed.end()};
    }
    // Marked as seen without being applied, so that the first refresh() doesn't reload a player
    // for each change of the past.
    for (const Change& c : database_->changesAfter(0, {})) changes_.saw(c.seq);
    // What loading held (the rows, the sorting's copies) goes back to the system.
    ::malloc_trim(0);
}

// Takes the player's bests anew from the database after a removal or a restoration. The rows are
// gathered first and handed to the board as one list, empty when none are left, so that bests
// which no longer count don't linger beside the new ones.
void ScoresService::reloadPlayer(const std::string& player) {
    const std::int64_t now = Clock::nowMillis();
    std::vector<BestGame> bests;
    database_->bestsOf(player, periodStart(Period::day, now), periodStart(Period::week, now),
                       [&](const BestGame& best) { bests.push_back(best); });
    // The player is set on each row here, so the board gets it whatever bestsOf() filled in.
    for (BestGame& b : bests) b.player = player;
    board_.replace(player, bests);
}

// A name from the database wins; without one the name is worked out from the id alone. No database
// call is made, so board reads can use this for each entry.
std::string ScoresService::nameOf(const std::string& player) const {
    {
        std::lock_guard lock(namesMutex_);
        const auto it = renamed_.find(player);
        if (it != renamed_.end()) return it->second;
    }
    return PlayerName::of(player);
}

void ScoresService::learnRenames() {
    // The names lock is never held across the database call: every board
    // read takes it, and a database that doesn't answer would hold the reads
    // as long as its deadline.
    std::lock_guard cursor(renamesMutex_);
    // Asks for what lies past the highest number seen and for the lower numbers passed over, since
    // commits can land out of order.
    const auto renamed = database_->renamedAfter(renames_.high(), renames_.awaited());
    bool any = false;
    {
        std::lock_guard lock(namesMutex_);
        for (const auto& r : renamed) {
            renames_.saw(r.seq);
            any = renamed_.insert_or_assign(r.player, r.name).second || any;
        }
    }
    renames_.aged();
    // The entries kept as JSON may hold the names these players had before.
    if (any) namesVersion_.fetch_add(1);
}

bool ScoresService::removedPlayer(const std::string& player) const {
    std::lock_guard lock(removedMutex_);
    return removedPlayers_.count(player) > 0;
}

void ScoresService::refresh() {
    learnRenames();
    // Every listing of every copy, whatever order their commits land in: the
    // numbers passed over are asked for again until they come.
    if (const auto late = seen_.awaited(); !late.empty()) {
        // A number is marked as seen once its game has come; those that bring nothing stay
        // awaited.
        for (const auto& g : database_->gamesIn(late)) {
            board_.add(g);
            seen_.saw(g.seq);
        }
    }
    for (;;) {
        // Each round starts after the highest number seen in the one before. A full batch of 50000
        // may have more behind it, a shorter one is the last; exactly 50000 new listings take a
        // second, empty round.
        const auto games = database_->after(seen_.high(), 50000);
        for (const auto& g : games) {
            // This service's own listings come back here after commit() has already added them, so
            // add() must bear the same game twice.
            board_.add(g);
            seen_.saw(g.seq);
        }
        if (games.size() < 50000) break;
    }
    seen_.aged();
    for (const Change& c : database_->changesAfter(changes_.high(), changes_.awaited())) {
        // The id is a player's for the other kinds of change, but a game's for "remove-game",
        // where the player has to be looked up. find() must therefore return games that were taken
        // off the boards too.
        std::string player = c.id;
        if (c.what == "remove-game") {
            const auto removed = database_->find(c.id);
            // Left unmarked, so the change can be asked for again at a later refresh.
            if (!removed) continue;
            player = removed->player;
        } else {
            std::lock_guard lock(removedMutex_);
            if (c.what == "remove-player") removedPlayers_.insert(c.id);
            else if (c.what == "restore-player") removedPlayers_.erase(c.id);
        }
        // The database has counted the player's bests again.
        reloadPlayer(player);
        // Marked only after the reload: if the database is lost on the way, the exception leaves
        // the change unseen and the next tick takes it up again.
        changes_.saw(c.seq);
    }
    changes_.aged();
}

void ScoresService::maintain() {
    // What it does grows with the listings (it takes in every copy's, its
    // own among them): it too stays off the network threads' processors.
    keepToReplayCpus();
    std::unique_lock lock(maintainMutex_);
    int ticks = 0;
    // Four times a second: another copy's listing shows here within half a second.
    constexpr int kTicksPerSecond = 4;
    while (!maintainWake_.wait_for(lock, std::chrono::milliseconds(1000 / kTicksPerSecond),
                                   [this] { return stopping_; })) {
        // Released while working, so that the destructor can set `stopping_` without waiting for a
        // database call.
        lock.unlock();
        try {
            refresh();
        } catch (const DatabaseLost&) {
            // Said by the requests that meet it; tried again at the next tick.
            metrics_.databaseError();
        }
        // 30 * 4 = 120 ticks, so about every half minute.
        if (++ticks % (30 * kTicksPerSecond) == 0) {
            gameLimit_.purge();
            readLimit_.purge();
        }
        // 3600 * 4 = 14400 ticks make an hour. The remainder of 10 puts the first pass some 2.5
        // seconds after the start, not an hour later, and the next ones an hour apart.
        if (ticks % (3600 * kTicksPerSecond) == 10) {
            // The bests of days and weeks before the last are no board's.
            const std::int64_t now = Clock::nowMillis();
            // A lost database ends this pass quietly; the next hourly one carries on with the rows
            // still there.
            try {
                // A few thousand rows a statement, the database free between them.
                auto stopping = [this] {
                    // `lock` was released above. If this thread still held the mutex, taking it
                    // here would deadlock.
                    std::lock_guard held(maintainMutex_);
                    return stopping_;
                };
                // Ends when a statement finds nothing more to forget, and between statements when
                // the service is stopping, so a long clean-up doesn't hold up the destructor.
                for (int i = 0; i < 100000 && !stopping(); ++i)
                    if (database_->forgetBests(periodStart(Period::day, now) - kDayMillis,
                                               periodStart(Period::week, now) - 7 * kDayMillis) == 0)
                        break;
            } catch (const DatabaseLost&) {
            }
        }
        lock.lock();
    }
}

void ScoresService::addCors(const Request& request, Reply& reply) const {
    // Without an Origin, or with one not in the settings, no header is added, and the browser then
    // keeps the reply from a page of another site.
    if (request.origin.empty()) return;
    for (const auto& allowed : settings_.origins) {
        if (allowed != request.origin) continue;
        reply.headers.emplace_back("Access-Control-Allow-Origin", allowed);
        // The page waits as long as a 429 or 503 asks.
        reply.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
        // The reply names one origin, not "*", so a cache must not hand it to a page of another
        // origin.
        reply.headers.emplace_back("Vary", "Origin");
        return;
    }
}

bool ScoresService::allowedOrigin(const Request& request) const {
    // Browsers name the origin on a cross-site POST, so a request without one doesn't come from a
    // page elsewhere.
    if (request.origin.empty()) return true;
    for (const auto& o : settings_.origins)
        if (o == request.origin) return true;
    // The site's own page: the origin's host (and port) is the one asked for.
    const auto scheme = request.origin.find("://");
    // "null", which browsers send for sandboxed pages and the like, has no "://" and ends here,
    // unless the settings list it.
    if (scheme == std::string::npos || request.host.empty()) return false;
    const std::string_view kind = std::string_view(request.origin).substr(0, scheme);
    std::string_view host = std::string_view(request.origin).substr(scheme + 3);
    std::string_view asked = request.host;
    // A browser leaves the default port out of the origin, while the Host header may spell it out.
    // Under https "host:443" and "host" compare equal, but "host:8443" keeps its port. The
    // origin's scheme decides for both sides, as Host carries none.
    auto withoutDefaultPort = [&](std::string_view h) {
        const std::string_view port = kind == "https" ? ":443" : kind == "http" ? ":80" : "";
        if (!port.empty() && h.size() > port.size() && h.substr(h.size() - port.size()) == port)
            h.remove_suffix(port.size());
        return h;
    };
    auto lower = [](std::string_view h) {
        std::string out(h);
        for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return out;
    };
    return (kind == "http" || kind == "https") && lower(withoutDefaultPort(host)) == lower(withoutDefaultPort(asked));
}

void ScoresService::handle(Request request, std::function<void(Reply)> done) {
    const std::string& path = request.path;
    // "/api" alone and all below "/api/" belong to the API; "/apix" is looked up as a file of the
    // site.
    if (path.rfind("/api/", 0) != 0 && path != "/api") {
        if (request.method != "GET" && request.method != "HEAD") {
            Reply r = errorReply(405, "the site's files are only read");
            r.headers.emplace_back("Allow", "GET, HEAD");
            return done(std::move(r));
        }
        return done(file(request));
    }
    Reply reply;
    // HEAD answers as GET would, without the body.
    const bool isRead = request.method == "GET" || request.method == "HEAD";
    if (request.method == "OPTIONS") {
        // Answers a browser's preflight, whatever the path. Only origins in the settings pass: the
        // site's own page is of the same origin and sends none.
        bool allowed = false;
        for (const auto& o : settings_.origins) allowed = allowed || o == request.origin;
        if (!allowed) {
            reply = errorReply(403, "this origin may not call the scores API");
        } else {
            // A 204 has no body, so it has no type either. addCors() at the end adds the allowed
            // origin, without which the browser would ignore these headers.
            reply.status = 204;
            reply.type.clear();
            reply.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD, POST");
            reply.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
            reply.headers.emplace_back("Access-Control-Max-Age", "600");
        }
    } else if (path == "/api/v1/health") {
        reply = isRead ? health() : errorReply(405, "health is read with GET");
        if (!isRead) reply.headers.emplace_back("Allow", "GET, HEAD, OPTIONS");
    } else if (path == "/api/v1/games") {
        if (request.method == "POST") {
            // A browser sends a cross-site form or text/plain POST without
            // asking: only JSON, which it asks for first, is taken, and
            // never from a page elsewhere.
            // Counted with the other refused games: a page elsewhere posting
            // to the players' browsers shows on the monitoring.
            if (!allowedOrigin(request)) {
                reply = errorReply(403, "games are sent only from the game's own pages");
                metrics_.refused("http-403");
                addCors(request, reply);
                return done(std::move(reply));
            }
            // Parameters after ';' don't count, nor does case: "Application/JSON ; charset=utf-8"
            // is cut to "Application/JSON ", trimmed and lowered. Without a ';' find() gives npos,
            // and the whole text is taken.
            const std::string_view type = std::string_view(request.contentType).substr(0, request.contentType.find(';'));
            std::string plain(type);
            while (!plain.empty() && plain.back() == ' ') plain.pop_back();
            for (char& c : plain) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (plain != "application/json") {
                reply = errorReply(415, "a game is sent as Content-Type: application/json");
                metrics_.refused("http-415");
                addCors(request, reply);
                return done(std::move(reply));
            }
            // Every reply to a game that got this far leaves through here, to be counted and given
            // its CORS headers. The origin is copied because `request` is moved away on the next
            // statement, and the reply may come from another thread after handle() has returned.
            auto finish = [this, origin = request.origin, done = std::move(done)](Reply r) {
                if (r.status >= 400)
                    metrics_.refused(r.reason.empty() ? "http-" + std::to_string(r.status) : r.reason);
                Request from;
                from.origin = origin;
                addCors(from, r);
                done(std::move(r));
            };
            // `path` refers into `request`, so it must not be read once the request is moved.
            return listGame(std::move(request), std::move(finish));
        }
        reply = errorReply(405, "games are sent with POST");
        reply.headers.emplace_back("Allow", "POST, OPTIONS");
    } else if (path.rfind("/api/v1/boards/", 0) == 0) {
        // 15 is the length of "/api/v1/boards/"; what follows is the mode.
        reply = isRead ? board(request, std::string_view(path).substr(15)) : errorReply(405, "boards are read with GET");
        if (!isRead) reply.headers.emplace_back("Allow", "GET, HEAD, OPTIONS");
    } else {
        reply = errorReply(404, "there is no such API call; see /api/v1/health");
    }
    addCors(request, reply);
    done(std::move(reply));
}

// Keeps the latest trouble for health(). Two empty strings clear it. Code and sentence change
// under one lock, so health() never pairs one trouble's code with another's sentence.
void ScoresService::noteTrouble(const std::string& reason, const std::string& why) {
    std::lock_guard lock(troubleMutex_);
    troubleReason_ = reason;
    trouble_ = why;
}

// Not reached through handle(), which would look "/metrics" up as a file: the caller must route it
// here.
Reply ScoresService::metricsReply(const Request& request) const {
    if (request.path != "/metrics") return errorReply(404, "the metrics are at /metrics");
    if (request.method != "GET" && request.method != "HEAD") {
        Reply r = errorReply(405, "the metrics are read with GET");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    Reply r;
    r.type = "text/plain; version=0.0.4; charset=utf-8";
    // `pending_` counts the games waiting for a replay together with those being replayed.
    r.body = metrics_.text(pending_.load());
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

Reply ScoresService::health() const {
    // Replays need a folder of their own: looked at now, so that health says
    // so before a game meets it, and stops saying so once it is back.
    std::string why = Replayer::folderProblem();
    if (why.empty()) {
        std::lock_guard lock(troubleMutex_);
        // A folder that is back is no longer the trouble, before the next
        // replay shows it.
        if (troubleReason_ == "no-replay-folder") troubleReason_.clear(), trouble_.clear();
        why = trouble_;
    }
    Reply r;
    JsonObject body;
    // Built by hand: a length above 1 means an item already follows the '[', so a comma is due.
    // The ']' is added where the list goes into the body.
    std::string accepts = "[";
    for (const Build& b : builds_) {
        if (accepts.size() > 1) accepts += ',';
        accepts += Json::quote(b.rules);
    }
    body.add("ok", why.empty()).add("rules", settings_.rules).addRaw("accepts", accepts + "]").add("db", database_->kind());
    if (!why.empty()) body.add("why", why);
    r.body = body.str();
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

Reply ScoresService::board(const Request& request, std::string_view modeText) {
    int mode = 0;
    // The length is tested first, so an empty mode is never indexed. A character that is no digit
    // gives a number outside 0 to 9, which isMode() has to refuse.
    if (modeText.size() != 1 || !GameModes::isMode(modeText[0] - '0'))
        return errorReply(404, "there is no such board; the boards are " + GameModes::listed(true));
    mode = modeText[0] - '0';
    int top = 10;
    if (const auto t = queryValue(request.query, "top")) {
        // At most three digits reach stoi, which therefore can't throw or overflow.
        if (t->empty() || t->size() > 3 || t->find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(*t) < 1 || std::stoi(*t) > 100)
            return errorReply(400, "top must be a whole number from 1 to 100");
        top = std::stoi(*t);
    }
    Period period = Period::all;
    if (const auto p = queryValue(request.query, "period")) {
        const auto named = periodNamed(*p);
        if (!named) return errorReply(400, "period must be day, week or all");
        period = *named;
    }
    std::string player;
    if (const auto p = queryValue(request.query, "player")) {
        const auto id = PlayerName::canonicalId(*p);
        if (!id) return errorReply(400, "player must be a UUID");
        player = *id;
    }
    // Taken after the parameters are checked, so a malformed request uses up nothing. A read that
    // names a player counts twice, for the address and for the player.
    if (const int wait = readLimit_.take(request.address)) return tooMany(wait, "board reads");
    if (!player.empty())
        if (const int wait = readLimit_.take(PlayerKey(player))) return tooMany(wait, "board reads");

    struct Kept {
        std::uint64_t board = 0, names = 0;
        std::string json;
    };
    struct KeptEntries {
        std::uint64_t instance = 0;
        std::vector<Kept> slots;
    };
    // Each thread keeps its own entries, so reads share no lock for them, and each thread builds
    // them once for itself. They outlive a service, hence the instance number: a new service in
    // the same process starts with empty slots.
    thread_local KeptEntries kept;
    if (kept.instance != instance_) kept = {instance_, std::vector<Kept>(Board::kModes * kPeriods * 100)};
    // One slot for each mode, period and length. With three periods, mode 2, period 1 and top 10
    // give (1 * 3 + 1) * 100 + 9 = 409. Modes must run from 1 to Board::kModes for this to stay in
    // range.
    Kept& slot = kept.slots[static_cast<std::size_t>(((mode - 1) * kPeriods + static_cast<int>(period)) * 100 + top - 1)];
    // Read before the names are: a rename meanwhile makes the next read build them again.
    const std::uint64_t names = namesVersion_.load();
    // Hands over the version the slot was built from, or 0 when names have changed since, which
    // asks for the entries again. The total and the player's own entry are taken from the page on
    // every read, so they are never the kept ones.
    const BoardPage page =
        board_.page(mode, period, top, player, Clock::nowMillis(), slot.names == names ? slot.board : 0);
    if (!page.entriesKept) {
        slot.json = "[";
        for (const auto& e : page.entries) {
            if (slot.json.size() > 1) slot.json += ',';
            slot.json += entryJson(e, nameOf(e.player));
        }
        slot.json += ']';
        // Version 0: a period's board before its first game, not kept.
        slot.board = page.version;
        slot.names = page.version ? names : 0;
    }
    const std::string& entries = slot.json;
    Reply r;
    r.body = JsonObject()
                 .add("mode", mode)
                 .add("total", page.total)
                 .addRaw("entries", entries)
                 .addRaw("you", page.you ? entryJson(*page.you, nameOf(page.you->player)) : "null")
                 .str();
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

// The caller must have added the game to the board first, since the rank is read from there. 201
// tells of a new listing, 200 of one that was there already.
Reply ScoresService::listed(const ListedGame& game, unsigned status) const {
    Reply r;
    r.status = status;
    r.body = JsonObject()
                 .add("game", game.game)
                 .add("mode", game.mode)
                 .add("score", game.score)
                 .add("rank", board_.rankOf(game))
                 .add("name", nameOf(game.player))
                 .str();
    return r;
}

void ScoresService::listGame(Request request, std::function<void(Reply)> done) {
    // Counted before the body is parsed, so that malformed bodies use up the address's share too.
    // The player's own limit has to wait until the id is known to be a UUID.
    if (const int wait = gameLimit_.take(request.address)) return done(tooMany(wait, "games"));
    std::string error;
    const auto body = Json::parse(request.body, error);
    if (!body) return done(errorReply(400, "the body is not JSON: " + error));
    if (body->type() != Json::Type::Object) return done(errorReply(400, "the body must be a JSON object"));
    // Gives null both for a missing field and for one that isn't text. The pointers lead into
    // `body`, so what the replay needs is copied before this method returns.
    auto text = [&](const char* key) -> const std::string* {
        const Json* v = body->find(key);
        return v ? v->string() : nullptr;
    };
    const std::string* gameText = text("game");
    const std::string* playerText = text("player");
    const std::string* rules = text("rules");
    const std::string* record = text("record");
    const Json* modeValue = body->find("mode");
    const Json* scoreValue = body->find("score");
    const auto game = gameText ? PlayerName::canonicalId(*gameText) : std::nullopt;
    const auto player = playerText ? PlayerName::canonicalId(*playerText) : std::nullopt;
    // A missing or non-integer number becomes -1, which the checks below refuse. The mode stays 64
    // bits wide until isMode() has passed it; cut to an int sooner, a huge number could turn into
    // a valid mode.
    const std::int64_t mode = modeValue && modeValue->integer() ? *modeValue->integer() : -1;
    const std::int64_t score = scoreValue && scoreValue->integer() ? *scoreValue->integer() : -1;
    if (!game) return done(errorReply(400, "game must be a UUID"));
    if (!player) return done(errorReply(400, "player must be a UUID"));
    if (!GameModes::isMode(mode)) return done(errorReply(400, "mode must be " + GameModes::listed(false)));
    if (score < 0) return done(errorReply(400, "score must be a whole number, 0 or more"));
    if (!rules) return done(errorReply(400, "rules must be the game's rules id"));
    if (!record) return done(errorReply(400, "record must be the recorded game, as text"));
    if (const int wait = gameLimit_.take(PlayerKey(*player))) return done(tooMany(wait, "games"));
    if (removedPlayer(*player)) return done(errorReply(403, "this player's games are no longer listed", "removed-player"));
    // Points into `builds_`, which doesn't change after construction, so the pool's thread can
    // still use it later.
    const Build* build = buildOf(*rules);
    if (!build) {
        std::string accepted;
        for (const Build& b : builds_) {
            if (!accepted.empty()) accepted += ", ";
            accepted += b.rules;
        }
        // The client's text is cut to 40 characters, so a long one isn't sent back whole.
        return done(errorReply(422, "the game was played under rules " + rules->substr(0, 40) +
                                        "; this service replays rules " + accepted, "rules-differ"));
    }

    // The replays wait in a short queue; past it the client is asked to come back.
    if (pending_.fetch_add(1) >= settings_.replayThreads * 8) {
        // The place was taken before looking, so two senders can't both get the last one; a
        // refused game gives it back. With 2 threads the limit is 16, and the 17th game at once is
        // refused.
        --pending_;
        Reply busy = errorReply(503, "the service is busy replaying games; try again soon", "busy");
        busy.headers.emplace_back("Retry-After", "2");
        return done(std::move(busy));
    }
    // Runs after this method has returned, so it holds copies of all it needs: the request and the
    // parsed body are gone by then.
    boost::asio::post(pool_, [this, game = *game, player = *player, mode = static_cast<int>(mode), score,
                              record = *record, build, done = std::move(done)]() mutable {
        keepToReplayCpus();
        std::optional<Reply> reply;
        try {
            reply = verifyAndList(game, player, mode, score, record, *build, done);
        } catch (const DatabaseLost& lost) {
            std::fprintf(stderr, "huemunch-scores: %s\n", lost.what());
            metrics_.databaseError();
            reply = unavailable();
        }
        // The place is free as soon as the replay is over: a game whose commit is still under way
        // no longer counts against the queue.
        --pending_;
        // Without a reply, `done` has been moved on to the commit, which answers; calling it here
        // as well would be wrong.
        if (reply) done(std::move(*reply));
    });
}

const ScoresService::Build* ScoresService::buildOf(const std::string& rules) const {
    for (const Build& b : builds_)
        if (b.rules == rules) return &b;
    return nullptr;
}

void ScoresService::keepToReplayCpus() const {
    // Once per replay thread; the workers it starts inherit it.
    thread_local bool kept = false;
    // Nothing to do without a list of processors. The mark is set before trying, so a failure is
    // reported once for each thread, not with each game.
    if (kept || settings_.replayCpus.empty()) return;
    kept = true;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    for (const int cpu : settings_.replayCpus) CPU_SET(cpu, &cpus);
    if (::pthread_setaffinity_np(::pthread_self(), sizeof cpus, &cpus) != 0)
        std::fprintf(stderr, "huemunch-scores: the replays can't be kept to --replay-cpus; they run anywhere\n");
}

// Returns the reply when the game is settled here, with `done` untouched; or nothing once `done`
// has been moved into commit().
std::optional<Reply> ScoresService::verifyAndList(const std::string& game, const std::string& player, int mode,
                                                  std::int64_t score, const std::string& record,
                                                  const Build& build, std::function<void(Reply)>& done) {
    // Looked up before the replay: a client that missed the reply and sends its game again gets
    // the answer without a second replay. The id alone isn't enough, player, mode and score must
    // match too.
    if (const auto known = database_->find(game)) {
        if (known->player != player || known->mode != mode || known->score != score)
            return errorReply(409, "a game of this id is listed already, with another player, mode or score",
                              "id-taken");
        // One an operator took off the boards stays off them.
        if (database_->gamesIn({known->seq}).empty())
            return errorReply(403, "this game was taken off the boards", "removed-game");
        // It may have been listed by another copy and not yet been taken in by refresh(); its rank
        // needs it on the board.
        board_.add(*known);
        return listed(*known, 200);
    }
    RecordingFacts facts;
    // Goes before the replay because it also fills `facts`: the steps set the replay's limits, and
    // the play and its finger changes decide on the copy check below.
    if (const auto refusal = RecordingCheck::check(record, build.rules, &facts))
        return errorReply(422, refusal->sentence, refusal->reason);
    const auto replayStart = std::chrono::steady_clock::now();
    const ReplayOutcome replay = build.replayer.replay(record, facts.steps);
    metrics_.replayed(std::chrono::duration<double>(std::chrono::steady_clock::now() - replayStart).count());
    // Trouble comes first because it says nothing about the recording: the 503 has the client keep
    // the game, while the 422s below refuse the game itself.
    if (replay.trouble) {
        std::fprintf(stderr, "huemunch-scores: can't replay: %s\n", replay.problem.c_str());
        noteTrouble(replay.reason, replay.problem);
        return troubled(replay.reason, replay.problem);
    }
    // A replay that ran without trouble shows that replays work again, even if its recording is
    // refused next.
    noteTrouble("", "");
    if (!replay.problem.empty()) return errorReply(422, replay.problem, replay.reason);
    if (replay.rules != build.rules) {
        // The game beside the service isn't the one it says it replays for.
        const std::string why = "the replay ran under rules " + replay.rules.substr(0, 40) + ", not " + build.rules;
        noteTrouble("replay-rules", why);
        return troubled("replay-rules", why);
    }
    if (!replay.lastGame) return errorReply(422, "the recording's game hasn't ended", "game-not-ended");
    const RunResult::Game& last = *replay.lastGame;
    if (last.mode != mode)
        return errorReply(422, "the replay's last game was " + modeName(last.mode) + ", not " + modeName(mode),
                          "mode-differs");
    if (last.score != score)
        return errorReply(422, "the replay scored " + std::to_string(last.score) + ", not " + std::to_string(score),
                          "score-differs");
    // The recording's last game may have begun at a higher level, which would make its score unfit
    // to compare on this board.
    if (mode == GameModes::All[0].id && last.startLevel != 1)
        return errorReply(422, "the Quick Run game started at level " + std::to_string(last.startLevel) +
                                   "; only runs from level 1 are listed", "quick-run-level");

    // Whether this game becomes its player's best: its recording is then kept,
    // in the listing's own commit.
    const auto before = board_.page(mode, Period::all, 1, player, Clock::nowMillis()).you;
    const bool best = !before || score > before->score;
    // A play with enough input to be one person's own is listed once: the
    // same recording sent under another player or game id is a copy. The
    // play is claimed, and the player named, in the listing's commit.
    Listing listing{{game, player, mode, score, Clock::nowMillis(), 0},
                    best ? std::optional<std::string>(KeptRecording::pack(record)) : std::nullopt,
                    facts.fingerChanges >= kOwnPlayFingerChanges ? KeptRecording::playKey(facts.play) : "", false};
    // From here the commit owns the reply. A play with too few finger changes goes with an empty
    // play key, since two people could well make the same short play.
    commit(std::move(listing), std::move(done));
    return std::nullopt;
}

void ScoresService::commit(Listing listing, std::function<void(Reply)> done) {
    // Runs when the game's commit has ended, well or not; `stored` is the listing as the commit
    // left it.
    commits_->list(std::move(listing), [this, done = std::move(done)](const Listing& stored,
                                                                       const ListingOutcome& outcome,
                                                                       std::exception_ptr failed) mutable {
        Reply reply;
        try {
            // Thrown again here so that a failed commit and a database lost in listedBefore() end
            // in the same catch and the same 503.
            if (failed) std::rethrow_exception(failed);
            switch (outcome.what) {
                case ListingOutcome::What::listed:
                    if (outcome.renamed) {
                        // Before its first game shows (so no entry kept as
                        // JSON holds the player under another name).
                        std::lock_guard lock(namesMutex_);
                        renamed_.insert_or_assign(stored.game.player, *outcome.renamed);
                    }
                    // Before listed(), which reads the rank from the board.
                    board_.add(stored.game);
                    reply = listed(stored.game, 201);
                    break;
                case ListingOutcome::What::known:
                    reply = listedBefore(stored.game);
                    break;
                case ListingOutcome::What::copy:
                    reply = copied(outcome.original);
                    break;
                case ListingOutcome::What::held:
                    // Leaves without a reply: awaitHolder() takes `done` over, and the call at the
                    // end must not run with it moved away.
                    return awaitHolder(stored, outcome.holder, std::move(done));
            }
        } catch (const DatabaseLost& lost) {
            std::fprintf(stderr, "huemunch-scores: %s\n", lost.what());
            reply = unavailable();
        }
        done(std::move(reply));
    });
}

void ScoresService::awaitHolder(Listing listing, std::string holder, std::function<void(Reply)> done) {
    // The play's first sender may be committing its listing just now on a
    // copy of the service that claims a play apart from its listing: this
    // game is a copy as soon as that shows. Only a listing that failed after
    // its claim never shows; then this game takes the play in its place.
    boost::asio::post(pool_, [this, listing = std::move(listing), holder = std::move(holder),
                              done = std::move(done)]() mutable {
        keepToReplayCpus();
        try {
            // Looks every 50 ms, kCopyLooks times at most. It sleeps on a pool thread, so that the
            // other games' commits don't wait behind it.
            for (int looks = 0; looks < kCopyLooks; ++looks) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (const auto original = database_->find(holder)) return done(copied(*original));
            }
        } catch (const DatabaseLost& lost) {
            std::fprintf(stderr, "huemunch-scores: %s\n", lost.what());
            return done(unavailable());
        }
        // Sent through the commit a second time, now with leave to take the play from a holder
        // that never showed.
        listing.takeOver = true;
        commit(std::move(listing), std::move(done));
    });
}

Reply ScoresService::listedBefore(const ListedGame& game) {
    // Sent twice at once: the other copy was stored first.
    const auto known = database_->find(game.game);
    // The commit had just met this id, so finding nothing is treated like a lost database: the
    // client gets a 503 and can send the game again.
    if (!known) throw DatabaseLost("the game vanished after a conflict");
    if (known->player != game.player || known->mode != game.mode || known->score != game.score)
        return errorReply(409, "a game of this id is listed already, with another player, mode or score", "id-taken");
    board_.add(*known);
    return listed(*known, 200);
}

Reply ScoresService::copied(const ListedGame& original) const {
    Reply r = errorReply(409, "this recorded play is listed already, as " + nameOf(original.player) + "'s " +
                                  modeName(original.mode) + " game of " + std::to_string(original.score) + " on " +
                                  isoTime(original.at),
                         "copy");
    // Opens the finished JSON object again: the closing '}' is dropped, "copies" is added as a
    // further field, and a new '}' closes it. That needs a body that ends in '}', as errorReply()
    // makes it.
    r.body.pop_back();
    r.body += ", \"copies\": " +
              JsonObject()
                  .add("name", nameOf(original.player))
                  .add("mode", original.mode)
                  .add("score", original.score)
                  .add("at", isoTime(original.at))
                  .str() +
              "}";
    return r;
}

Reply ScoresService::file(const Request& request) const {
    // Without a site the service is the API alone, and its 404 is JSON; with one, a missing file
    // gets plain text, as it is people who read it.
    if (!site_) return errorReply(404, "nothing is served here but the scores API (/api/v1/)");
    const auto found = site_->find(request.path, request.acceptEncoding);
    if (!found) {
        Reply r;
        r.status = 404;
        r.type = "text/plain; charset=utf-8";
        r.body = "Not found\n";
        return r;
    }
    Reply r;
    r.type = found->type;
    // The page and its service worker must be looked at again on each visit;
    // an unchanged file costs a 304.
    r.headers.emplace_back("Cache-Control", "no-cache");
    r.headers.emplace_back("ETag", found->etag);
    // Set even when this reply goes out uncompressed, since another client may get the same path
    // compressed and a cache must keep the two apart.
    if (found->compressible) r.headers.emplace_back("Vary", "Accept-Encoding");
    if (!found->encoding.empty()) r.headers.emplace_back("Content-Encoding", found->encoding);
    bool unchanged = false;
    // The header may list several tags. `W/"a", "b"` is split at the comma, trimmed, and compared
    // as "a" and "b": the weak mark is dropped, as it doesn't matter for a read. "*" matches any
    // file.
    for (std::string_view tags = request.ifNoneMatch; !tags.empty();) {
        const auto comma = tags.find(',');
        std::string_view tag = tags.substr(0, comma);
        tags = comma == std::string_view::npos ? std::string_view() : tags.substr(comma + 1);
        while (!tag.empty() && tag.front() == ' ') tag.remove_prefix(1);
        while (!tag.empty() && tag.back() == ' ') tag.remove_suffix(1);
        if (tag.rfind("W/", 0) == 0) tag.remove_prefix(2);
        unchanged = unchanged || tag == found->etag || tag == "*";
    }
    if (unchanged) {
        // The caching headers set above stay, and no file is attached, so nothing but headers goes
        // out.
        r.status = 304;
        r.type.clear();
        return r;
    }
    // Only the found file is handed on, not copied into the body; the sender of the reply has to
    // take it from there.
    r.file = found;
    return r;
}

}  // namespace scores
