#include "app/Leaderboard.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <random>

#include "engine/Json.h"
#include "engine/Log.h"
#include "engine/Store.h"
#include "replay/GameModes.h"

namespace {

constexpr double kLongestPause = 300;
// Where the player's id and the last board of each mode are kept.
constexpr const char* kPlayerKey = "scores_player";
// The all-time board keeps the key it had before there were periods.
std::string boardKey(int mode, Leaderboard::Period period) {
    const std::string key = "scores_board_" + std::to_string(mode);
    return period == Leaderboard::Period::All ? key : key + "_" + Leaderboard::periodQuery(period);
}
// The tab the player chose last, the name the service gives the player, and
// whether a board has said it.
constexpr const char* kPeriodKey = "scores_period";
constexpr const char* kNameKey = "scores_name";
constexpr const char* kNameToldKey = "scores_name_told";

// A random (version 4) UUID. Not from lrand48: the game's candies come from
// that sequence, and a replay must find it where the recorded run did.
std::string randomId() {
    static std::random_device device;
    static const char hex[] = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 16; ++i) {
        unsigned byte = device() & 0xffu;
        // The high digit becomes 4, the version: 0xab turns into 0x4b.
        if (i == 6) byte = (byte & 0x0fu) | 0x40u;
        // The top two bits become binary 10, so this digit is 8, 9, a or b: 0xff turns into 0xbf.
        if (i == 8) byte = (byte & 0x3fu) | 0x80u;
        // Dashes before these bytes fall at characters 8, 13, 18 and 23, where isUuid looks for
        // them.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[byte >> 4];
        id += hex[byte & 15];
    }
    return id;
}

// Checks the shape only: 36 characters, dashes in place, lowercase hex elsewhere. Uppercase digits
// fail, and the version digit isn't looked at.
bool isUuid(const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

bool isGameMode(int mode) { return GameModes::isMode(mode); }

// The fallbacks, rank 0 and score -1, are values no good row has, so one test after reading drops
// a row lacking either.
std::optional<Leaderboard::Row> parseRow(const engine::Json& row) {
    if (row.type() != engine::Json::Type::Object) return std::nullopt;
    Leaderboard::Row out;
    out.rank = row["rank"].integer(1, 1LL << 50, 0);
    out.score = row["score"].integer(-(1LL << 50), 1LL << 50, -1);
    out.name = row["name"].text();
    if (out.rank == 0 || out.score < 0) return std::nullopt;
    // A name is a line of text of a sensible length, whatever was sent.
    std::string name;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and letters
    // outside ASCII would be dropped with the control characters.
    for (char c : out.name)
        if (static_cast<unsigned char>(c) >= 0x20) name += c;
    out.name = name.substr(0, 64);
    return out;
}

}  // namespace

Leaderboard& Leaderboard::instance() {
    static Leaderboard board;
    return board;
}

// Starts from a clean state even when already connected. With an empty URL or no client it stays
// disconnected.
void Leaderboard::connect(const std::string& baseUrl, std::unique_ptr<engine::HttpClient> http, std::string rules) {
    disconnect();
    if (baseUrl.empty() || !http) return;
    // The request paths begin with a slash, so the base must not end in one.
    base_ = baseUrl;
    while (!base_.empty() && base_.back() == '/') base_.pop_back();
    http_ = std::move(http);
    rules_ = std::move(rules);
}

void Leaderboard::disconnect() {
    http_.reset();
    base_.clear();
    finished_.reset();
    finishing_.reset();
    fates_.clear();
    lastOfMode_.clear();
    shown_.reset();
    busyUntil_ = 0;
    postsWaitForService_ = false;
    posting_ = false;
    nextTry_ = 0;
    pause_ = 1;
    triedThisRound_.clear();
    inRound_ = false;
    queue_.clear();
    queueRead_ = false;
    tries_.clear();
    boards_.clear();
    boardReads_ = 0;
    listed_ = refused_ = setAside_ = 0;
    player_.clear();
    changed();
}

void Leaderboard::setListener(const void* owner, std::function<void()> listener) {
    listenerOwner_ = owner;
    listener_ = std::move(listener);
}

// A panel closing after another has registered must not remove the newer one's listener, hence the
// owner check.
void Leaderboard::clearListener(const void* owner) {
    if (listenerOwner_ != owner) return;
    listenerOwner_ = nullptr;
    listener_ = nullptr;
}

// The version moves first, so a listener that compares versions already sees the new one.
void Leaderboard::changed() {
    ++version_;
    if (listener_) listener_();
}

const std::string& Leaderboard::playerId() {
    if (player_.empty()) player_ = engine::Store::instance().getText(kPlayerKey);
    // Only an id of our own making goes into a request, whatever the store holds.
    if (!isUuid(player_)) {
        player_ = randomId();
        engine::Store::instance().setText(kPlayerKey, player_);
    }
    return player_;
}

void Leaderboard::gameFinished(int mode, int score, int startLevel) {
    if (!isSetUp() || !isGameMode(mode) || score < 0) return;
    finished_ = Finished{mode, score, startLevel};
    // The score panel opening in this step already says it is on its way.
    GameFate fate;
    fate.fate = Fate::Sending;
    fate.mode = mode;
    fate.startLevel = startLevel;
    finishing_ = fate;
    lastOfMode_[mode].clear();
    changed();
}

void Leaderboard::afterStep() {
    if (!finished_) return;
    const Finished game = *finished_;
    finished_.reset();
    const std::string id = randomId();
    if (finishing_) fates_[id] = *finishing_;
    finishing_.reset();
    lastOfMode_[game.mode] = id;
    const std::string record = recording_ ? recording_() : std::string();
    std::string body = "{\"game\": " + engine::Json::quote(id) + ", \"player\": " + engine::Json::quote(playerId()) +
                       ", \"mode\": " + std::to_string(game.mode) + ", \"score\": " + std::to_string(game.score) +
                       ", \"rules\": " + engine::Json::quote(rules_) + ", \"record\": " + engine::Json::quote(record) +
                       "}";
    engine::Store::instance().addToOutbox(id, body, {kKeep, kKeepBytes});
    readQueue();
    // A new game is worth a try at once, whatever the pause.
    nextTry_ = 0;
    triedThisRound_.clear();
    changed();
}

void Leaderboard::pump(double now, std::time_t wallClock) {
    // Set before poll, because the replies handled there read now_ and wallClock_.
    now_ = now;
    wallClock_ = wallClock;
    if (!http_) return;
    http_->poll();
    // A reply handled in poll may already have started the next game, so posting_ is looked at
    // only now.
    if (!posting_ && now >= nextTry_) sendNext(now);
}

const std::vector<std::string>& Leaderboard::queue() const {
    if (!queueRead_) readQueue();
    return queue_;
}

void Leaderboard::readQueue() const {
    queue_ = engine::Store::instance().outboxIds();
    queueRead_ = true;
}

void Leaderboard::forget(const std::string& id) {
    std::erase(queue_, id);
    std::erase(triedThisRound_, id);
}

namespace {

// Why a body from the outbox can't be sent as the game `id`, or "" when it
// can: only a game of ours goes out (a damaged or empty item would be a GET,
// or a request no answer could ever end).
std::string unsendable(const std::string& id, const std::string& body) {
    if (body.empty()) return "it is empty";
    const auto json = engine::Json::parse(body);
    if (!json || json->type() != engine::Json::Type::Object) return "it is not a game in JSON";
    if ((*json)["game"].text() != id) return "its game id is not the one it is kept under";
    return "";
}

}  // namespace

void Leaderboard::retryNow() {
    if (!http_) return;
    if (postsWaitForService_ && now_ < nextTry_) return;
    postsWaitForService_ = false;
    nextTry_ = 0;
    pause_ = 1;
    triedThisRound_.clear();
    inRound_ = false;
    // A board that couldn't be read is read again.
    if (shown_) {
        const Status status = boards_[*shown_].status;
        if (status == Status::Offline || status == Status::Unreachable || status == Status::Refused) refreshBoard();
    }
}

void Leaderboard::setFate(const std::string& id, Fate fate) {
    const auto found = fates_.find(id);
    if (found != fates_.end()) found->second.fate = fate;
}

void Leaderboard::sendNext(double now) {
    engine::Store& store = engine::Store::instance();
    // A round starts from what the store holds now (another tab of the page
    // may have sent or queued games meanwhile).
    if (!inRound_) readQueue();
    inRound_ = true;
    for (std::size_t i = 0; i < queue_.size();) {
        const std::string id = queue_[i];
        if (std::find(triedThisRound_.begin(), triedThisRound_.end(), id) != triedThisRound_.end()) {
            ++i;
            continue;
        }
        const std::optional<std::string> body = store.outboxBody(id);
        if (!body) {  // gone meanwhile
            forget(id);
            continue;
        }
        if (const std::string why = unsendable(id, *body); !why.empty()) {
            engine::logLine("scores: set aside an item of the outbox that can't be sent (%s)", why.c_str());
            store.setAsideFromOutbox(id, why);
            forget(id);
            ++setAside_;
            changed();
            continue;
        }
        posting_ = true;
        http_->send(base_ + "/api/v1/games", *body,
                    [this, id](const engine::HttpReply& reply) { answered(id, reply, now_); });
        return;
    }
    inRound_ = false;
    // Each game has had its try; the next round waits.
    if (!triedThisRound_.empty()) {
        triedThisRound_.clear();
        nextTry_ = now + pause_;
        pause_ = std::min(pause_ * 2, kLongestPause);
    }
}

namespace {
// A 403 the service explains: its operator took the player or the game off
// the boards, so no resend can list it. A 403 without one (another site's
// page, the app's own request rule) is the connection's, and keeps the game.
bool takenOff(const engine::HttpReply& reply) {
    if (reply.status != 403) return false;
    const auto json = engine::Json::parse(reply.body);
    const std::string reason = json ? (*json)["reason"].text() : "";
    return reason == "removed-player" || reason == "removed-game";
}
}  // namespace

void Leaderboard::answered(const std::string& id, const engine::HttpReply& reply, double now) {
    posting_ = false;
    ++tries_[id];
    engine::Store& store = engine::Store::instance();
    const int status = reply.status;
    // A service that answers, other than to say "wait", lets the outbox go on
    // whenever it likes.
    if (status != 0 && status != 429 && !(status == 503 && reply.retryAfter >= 0)) postsWaitForService_ = false;
    // The service's own word on why, for the log.
    auto reason = [&reply] {
        const auto json = engine::Json::parse(reply.body);
        return json ? (*json)["error"].text("no reason given") : std::string("no reason given");
    };
    // The others would fare no better this round: each counts as tried.
    auto holdAll = [&](double wait) {
        for (const std::string& other : queue_)
            if (other != id) ++tries_[other];
        triedThisRound_.clear();
        inRound_ = false;
        nextTry_ = now + wait;
    };
    if (status == 200 || status == 201 || status == 409) {
        // 409: a copy of a listed game, or this game listed before: no
        // resend can ever list it.
        if (status == 409) engine::logLine("scores: game %s not listed again (409): %s", id.c_str(), reason().c_str());
        store.removeFromOutbox(id);
        forget(id);
        if (status != 409) ++listed_;
        pause_ = 1;
        const auto json = engine::Json::parse(reply.body);
        const auto fate = fates_.find(id);
        if (status != 409 && json && (*json)["name"].text() != "")
            store.setText(kNameKey, (*json)["name"].text().substr(0, 64));
        if (fate != fates_.end() && status == 409) {
            fate->second.fate = Fate::Refused;
            fate->second.reason = reason().substr(0, 200);
        } else if (fate != fates_.end()) {
            fate->second.fate = Fate::Listed;
            fate->second.rank = json ? (*json)["rank"].integer(1, 1LL << 50, 0) : 0;
            fate->second.total = 0;
            fate->second.period = Period::All;
            // Where the player stands now, on the board of the period they
            // look at; it is the board shown, too, when that is this one.
            readBoard(fate->second.mode, chosenPeriod());
        }
        if (shown_ && (fate == fates_.end() || *shown_ != std::make_pair(fate->second.mode, chosenPeriod())))
            refreshBoard();
    } else if (status == 422 || status == 400 || status == 413 || takenOff(reply)) {
        engine::logLine("scores: game %s refused (%d): %s", id.c_str(), status, reason().c_str());
        store.removeFromOutbox(id);
        forget(id);
        ++refused_;
        const auto fate = fates_.find(id);
        if (fate != fates_.end()) {
            fate->second.fate = Fate::Refused;
            fate->second.reason = reason().substr(0, 200);
        }
    } else if (status == 429) {
        nextTry_ = now + (reply.retryAfter >= 0 ? std::min(reply.retryAfter, 3600.0) : 60.0);
        postsWaitForService_ = true;
    } else if (status == 503 && reply.retryAfter >= 0) {
        // The service can't replay just now; it says when it can.
        holdAll(std::min(reply.retryAfter, 3600.0));
        postsWaitForService_ = true;
    } else if (status == 0) {
        // No connection: every game of this run still queued waits for one.
        for (const std::string& queued : queue_) setFate(queued, Fate::Waiting);
        holdAll(pause_);
        pause_ = std::min(pause_ * 2, kLongestPause);
    } else {
        triedThisRound_.push_back(id);
    }
    changed();
    if (!posting_ && now >= nextTry_) sendNext(now);
}

std::size_t Leaderboard::queued() const { return queue().size(); }

int Leaderboard::setAside() const {
    return setAside_ + static_cast<int>(engine::Store::instance().outboxSetAside());
}

Leaderboard::Mark Leaderboard::mark() const { return {tries_}; }

bool Leaderboard::settledSince(const Mark& mark) const {
    if (boardReads_ > 0) return false;
    if (!http_) return true;
    for (const std::string& id : queue()) {
        const auto now = tries_.find(id);
        const auto then = mark.tries.find(id);
        if ((now == tries_.end() ? 0 : now->second) <= (then == mark.tries.end() ? 0 : then->second)) return false;
    }
    return true;
}

// The last two digits are tested first: 111 leaves 11 and keeps "th", while 121 leaves 21 and gets
// "st".
std::string Leaderboard::ordinal(long long n) {
    const long long tens = n % 100;
    const char* suffix = "th";
    if (tens < 11 || tens > 13) {
        switch (n % 10) {
            case 1: suffix = "st"; break;
            case 2: suffix = "nd"; break;
            case 3: suffix = "rd"; break;
            default: break;
        }
    }
    return std::to_string(n) + suffix;
}

// Only text that isn't a JSON object fails as a whole. A bad row is skipped without using up one
// of the kTop places, and a bad "you" is left empty.
std::optional<Leaderboard::Board> Leaderboard::parseBoard(int mode, const std::string& text) {
    const auto json = engine::Json::parse(text);
    if (!json || json->type() != engine::Json::Type::Object) return std::nullopt;
    Board board;
    board.mode = mode;
    board.total = (*json)["total"].integer(0, 1LL << 50, 0);
    for (const engine::Json& row : (*json)["entries"].items()) {
        if (board.entries.size() >= static_cast<std::size_t>(kTop)) break;
        if (auto r = parseRow(row)) board.entries.push_back(*r);
    }
    board.you = parseRow((*json)["you"]);
    return board;
}

std::string Leaderboard::stamp() const {
    std::tm local{};
    const std::time_t t = wallClock_;
    localtime_r(&t, &local);
    // As strftime's "%Y-%m-%d %H:%M", which on a page is kilobytes of
    // JavaScript before the first frame. Room for any int in each field.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    return text;
}

const char* Leaderboard::periodQuery(Period period) {
    switch (period) {
        case Period::Day: return "day";
        case Period::Week: return "week";
        case Period::All: break;
    }
    return "all";
}

Leaderboard::Period Leaderboard::chosenPeriod() {
    const std::string kept = engine::Store::instance().getText(kPeriodKey);
    if (kept == "day") return Period::Day;
    if (kept == "week") return Period::Week;
    return Period::All;
}

void Leaderboard::choosePeriod(Period period) { engine::Store::instance().setText(kPeriodKey, periodQuery(period)); }

std::string Leaderboard::playerName() const { return engine::Store::instance().getText(kNameKey); }
bool Leaderboard::nameTold() const { return engine::Store::instance().getInteger(kNameToldKey) != 0; }
void Leaderboard::markNameTold() { engine::Store::instance().setInteger(kNameToldKey, 1); }

Leaderboard::GameFate Leaderboard::lastGame(int mode) const {
    if (!http_) return {};
    const auto last = lastOfMode_.find(mode);
    if (last == lastOfMode_.end()) return {};
    if (last->second.empty()) return finishing_ ? *finishing_ : GameFate{};
    const auto fate = fates_.find(last->second);
    return fate == fates_.end() ? GameFate{} : fate->second;
}

void Leaderboard::requestBoard(int mode, Period period) {
    BoardState& state = boards_[{mode, period}];
    state = {};
    shown_ = std::make_pair(mode, period);
    if (!http_ || !isGameMode(mode)) {
        changed();
        return;
    }
    state.status = Status::Loading;
    // What was kept shows until the new board comes.
    if (const auto kept = engine::Json::parse(engine::Store::instance().getText(boardKey(mode, period)))) {
        if (auto board = parseBoard(mode, (*kept)["board"].text())) {
            board->asOf = (*kept)["asOf"].text();
            state.board = std::move(board);
        }
    }
    readBoard(mode, period);
    changed();
}

void Leaderboard::refreshBoard() {
    if (!http_ || !shown_) return;
    readBoard(shown_->first, shown_->second);
}

void Leaderboard::boardClosed() { shown_.reset(); }

void Leaderboard::readBoard(int mode, Period period) {
    if (!http_ || !isGameMode(mode)) return;
    std::string url = base_ + "/api/v1/boards/" + std::to_string(mode) + "?top=" + std::to_string(kTop);
    // All time is what a service without periods answers, asked nothing.
    if (period != Period::All) url += std::string("&period=") + periodQuery(period);
    const std::string player = engine::Store::instance().getText(kPlayerKey);
    if (isUuid(player)) url += "&player=" + player;
    ++boardReads_;
    http_->send(url, "", [this, mode, period](const engine::HttpReply& reply) { boardAnswered(mode, period, reply); });
}

void Leaderboard::boardAnswered(int mode, Period period, const engine::HttpReply& reply) {
    --boardReads_;
    BoardState& state = boards_[{mode, period}];
    std::optional<Board> board = reply.status == 200 ? parseBoard(mode, reply.body) : std::nullopt;
    if (board) {
        board->asOf = stamp();
        engine::Store::instance().setText(
            boardKey(mode, period),
            "{\"asOf\": " + engine::Json::quote(board->asOf) + ", \"board\": " + engine::Json::quote(reply.body) + "}");
        // The player's place, for the score panel's line about their last game.
        const auto last = lastOfMode_.find(mode);
        const auto fate = last == lastOfMode_.end() ? fates_.end() : fates_.find(last->second);
        if (board->you) {
            engine::Store::instance().setText(kNameKey, board->you->name);
            if (fate != fates_.end() && fate->second.fate == Fate::Listed && period == chosenPeriod()) {
                fate->second.rank = board->you->rank;
                fate->second.total = board->total;
                fate->second.period = period;
            }
        }
        state.board = std::move(board);
        state.status = Status::Shown;
        // The service answers: whatever waits for a connection goes now.
        if (nextTry_ > now_) retryNow();
    } else {
        const int status = reply.status;
        if (status != 0) engine::logLine("scores: the board of mode %d came back %d", mode, status);
        if (status == 0)
            state.status = reply.noAnswer == engine::HttpReply::NoAnswer::Offline   ? Status::Offline
                           : reply.noAnswer == engine::HttpReply::NoAnswer::Blocked ? Status::Refused
                                                                                    : Status::Unreachable;
        else if (status == 403)
            state.status = Status::Refused;
        else if (status == 429 || (status == 503 && reply.retryAfter >= 0)) {
            state.status = Status::Busy;
            busyUntil_ = now_ + (reply.retryAfter >= 0 ? std::min(reply.retryAfter, 3600.0) : 60.0);
        } else
            state.status = Status::Unreachable;
    }
    changed();
}

Leaderboard::BoardState Leaderboard::board(int mode, Period period) const {
    if (!http_) return {};
    const auto found = boards_.find({mode, period});
    if (found == boards_.end()) return BoardState{Status::Loading, std::nullopt, 0};
    BoardState state = found->second;
    if (state.status == Status::Busy) state.retryIn = std::max(0, static_cast<int>(std::ceil(busyUntil_ - now_)));
    return state;
}
