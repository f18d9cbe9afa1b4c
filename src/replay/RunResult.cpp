/*
 * Writes a run's result as one JSON line and reads such a line back. parse() walks the text once
 * with a Reader, whose steps are chained with || so that the first mismatch ends the read with
 * nothing returned. The keys must come in the order line() writes them, so a change to one side
 * needs the same change in the other.
 */
#include "replay/RunResult.h"

#include <charconv>

namespace {

// Reads the fixed shape line() writes, and no other: the rules id is hex
// digits, so no string needs escapes.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}
    bool take(char c) {
        space();
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }
    // Matches a prefix only and moves on only when it matches; key() gets a whole name by asking
    // for the closing quote next.
    bool word(std::string_view w) {
        space();
        if (text_.substr(at_, w.size()) != w) return false;
        at_ += w.size();
        return true;
    }
    bool key(std::string_view name) {
        space();
        return take('"') && word(name) && take('"') && take(':');
    }
    bool string(std::string& out) {
        if (!take('"')) return false;
        const auto end = text_.find('"', at_);
        if (end == std::string_view::npos) return false;
        out = std::string(text_.substr(at_, end - at_));
        // A backslash would start a JSON escape, which this reader doesn't decode, so the string
        // is refused rather than read wrongly.
        if (out.find('\\') != std::string::npos) return false;
        at_ = end + 1;
        return true;
    }
    bool integer(std::int64_t& out) {
        space();
        // from_chars stops at the first character that isn't part of the number: "12.5" gives 12,
        // and the '.' then fails the caller's next take(). A number too large for 64 bits is an
        // error.
        const auto [end, ec] = std::from_chars(text_.data() + at_, text_.data() + text_.size(), out);
        if (ec != std::errc()) return false;
        at_ = static_cast<std::size_t>(end - text_.data());
        return true;
    }
    bool end() {
        space();
        return at_ == text_.size();
    }

private:
    void space() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t'))
            ++at_;
    }
    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::string RunResult::gameJson(const std::optional<Game>& game) {
    if (!game) return "null";
    return "{\"mode\": " + std::to_string(game->mode) + ", \"score\": " + std::to_string(game->score) +
           ", \"startLevel\": " + std::to_string(game->startLevel) + "}";
}

std::string RunResult::line() const {
    return "{\"rules\": \"" + rules + "\", \"steps\": " + std::to_string(steps) +
           ", \"gamesFinished\": " + std::to_string(gamesFinished) + ", \"lastGame\": " + gameJson(lastGame) + "}";
}

std::optional<RunResult> RunResult::parse(std::string_view text) {
    RunResult out;
    Reader r(text);
    if (!r.take('{') || !r.key("rules") || !r.string(out.rules) || !r.take(',') || !r.key("steps") ||
        !r.integer(out.steps) || !r.take(',') || !r.key("gamesFinished") || !r.integer(out.gamesFinished) ||
        !r.take(',') || !r.key("lastGame"))
        return std::nullopt;
    // A failed word() has passed over blanks at most, so the object can still be read from the
    // same place. After "null", lastGame stays empty.
    if (!r.word("null")) {
        Game game;
        std::int64_t mode = 0, level = 0;
        if (!r.take('{') || !r.key("mode") || !r.integer(mode) || !r.take(',') || !r.key("score") ||
            !r.integer(game.score) || !r.take(',') || !r.key("startLevel") || !r.integer(level) || !r.take('}'))
            return std::nullopt;
        game.mode = static_cast<int>(mode);
        game.startLevel = static_cast<int>(level);
        out.lastGame = game;
    }
    // Anything but blanks after the closing brace makes the whole line invalid.
    if (!r.take('}') || !r.end()) return std::nullopt;
    return out;
}
