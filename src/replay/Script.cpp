/*
 * Turns script text into checked commands, or into errors that carry their line number.
 * Script::load reads the text and hands it to parse, which cuts it at line ends and feeds each
 * line to a LineReader; that splits it into words, and parseLine looks the first word up in a
 * table and fills a ScriptCommand. The LineReader's state, the line count and whether the header
 * is over, lasts from line to line, so one reader must see the lines of a script in order. The
 * small converters for numbers, frames and keys also serve callers that write scripts.
 */
#include "replay/Script.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "engine/DecimalText.h"
#include "engine/KeyCode.h"
#include "replay/Digits.h"
#include "replay/StoredKeys.h"

namespace {

using Kind = ScriptCommand::Kind;

struct KeyName {
    std::string_view name;
    int code;
};

// Read both ways, by keyCodeFor and keyNameFor. The codes must not be negative, since -1 means an
// unknown key, and the list of names in parseLine's message is written out by hand and must follow
// this table.
constexpr KeyName kKeys[] = {
    {"back", engine::KeyCode::Back},     {"backspace", engine::KeyCode::Backspace},
    {"menu", engine::KeyCode::Menu},     {"enter", engine::KeyCode::Enter},
    {"up", engine::KeyCode::Up},         {"down", engine::KeyCode::Down},
    {"left", engine::KeyCode::Left},     {"right", engine::KeyCode::Right},
    {"center", engine::KeyCode::Center}, {"play", engine::KeyCode::Play},
};

// A wait longer than this can't be counted exactly in steps; nobody means it.
// Counting frames is held to the same bound.
constexpr double kMaxWaitSteps = 9007199254740992.0;  // 2^53

// `arguments` is the exact count parseLine checks before it reads any argument, so its cases may
// index `words` up to that count. `usage` is only text for the error message.
struct Grammar {
    std::string_view name;
    Kind kind;
    std::size_t arguments;
    std::string_view usage;
    bool argumentOptional = false;  // the one argument may be left out
};

// "wait" and "frames" share Kind::Steps, and parseLine tells them apart by name. Names must stay
// unique: the lookup doesn't stop at the first match.
constexpr Grammar kGrammar[] = {
    {"wait", Kind::Steps, 1, "SECONDS"},
    {"frames", Kind::Steps, 1, "N"},
    {"down", Kind::Down, 3, "ID X Y"},
    {"move", Kind::Move, 3, "ID X Y"},
    {"up", Kind::Up, 3, "ID X Y"},
    {"cancel", Kind::Cancel, 3, "ID X Y"},
    {"tap", Kind::Tap, 2, "X Y"},
    {"key", Kind::Key, 1, "NAME"},
    {"background", Kind::Background, 0, ""},
    {"foreground", Kind::Foreground, 0, ""},
    {"snapshot", Kind::Snapshot, 0, ""},
    {"screenshot", Kind::Screenshot, 1, "NAME"},
    {"autoplay", Kind::Autoplay, 1, "on|off"},
    {"sound", Kind::Sound, 1, "on|off"},
    {"resize", Kind::Resize, 1, "WxH"},
    {"wait-sent", Kind::WaitSent, 1, "[SECONDS]", true},
    {"safe-area", Kind::SafeArea, 4, "L T R B"},
    {"rules", Kind::Rules, 1, "ID"},
    {"frame", Kind::Frame, 1, "WxH"},
    {"scene", Kind::Scene, 1, "NAME"},
    {"mode", Kind::Mode, 1, "N"},
    {"level", Kind::Level, 1, "N"},
    {"mute", Kind::Mute, 0, ""},
    {"store", Kind::Store, 2, "KEY VALUE"},
    {"insets", Kind::Insets, 4, "L T R B"},
    {"draws", Kind::Draws, 1, "N"},
};

// A wait-sent without SECONDS waits this long at most.
constexpr double kWaitSentSeconds = 30;

bool isStoredKey(std::string_view key) {
    for (const char* k : StoredKeys::All)
        if (key == k) return true;
    return false;
}

// Plain decimals only ("12", "0.25"): no exponents, no "inf", no hex, so a
// script reads the same to a person as to the game.
bool isDecimal(std::string_view s, bool allowSign) {
    // Only one '-' is dropped, and the digits on both sides of a dot must be there: "-0.5" passes
    // with allowSign, while ".5", "5." and "1.2.3" fail.
    if (allowSign && !s.empty() && s.front() == '-') s.remove_prefix(1);
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) return allDigits(s);
    return allDigits(s.substr(0, dot)) && allDigits(s.substr(dot + 1));
}

bool toDouble(std::string_view s, double& out) {
    return engine::readDouble(s, out) && std::isfinite(out);
}

// Negative values are allowed, so a touch may lie outside the frame. `out` changes only on
// success.
bool parseCoordinate(std::string_view s, float& out) {
    double d = 0;
    if (!isDecimal(s, true) || !toDouble(s, d) || std::fabs(d) > 1e9) return false;
    out = static_cast<float>(d);
    return true;
}

// The words are views into `line`, so the text behind it must outlive them. Runs of blanks count
// as one gap.
std::vector<std::string_view> split(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        // Blanks at the end of the line leave i and j both at the end; without this test they
        // would add an empty word.
        if (j > i) words.push_back(line.substr(i, j - i));
        i = j;
    }
    return words;
}

std::string quoted(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '\'';
    out += s;
    out += '\'';
    return out;
}

// Parses one line's words into `command`; "" when fine, else what is wrong.
std::string parseLine(const std::vector<std::string_view>& words, ScriptCommand& command) {
    // `words` must hold at least one word, which LineReader::read makes sure of by returning early
    // on a blank line.
    const Grammar* grammar = nullptr;
    for (const Grammar& g : kGrammar)
        if (g.name == words[0]) grammar = &g;
    if (!grammar) return "unknown command " + quoted(words[0]);

    const std::size_t given = words.size() - 1;
    // "tap 5" stops here with "'tap' takes 2 arguments (X Y), got 1". "wait-sent" alone gets
    // through because its argument is optional.
    if (given != grammar->arguments && !(grammar->argumentOptional && given == 0)) {
        std::string what = quoted(grammar->name) + " takes ";
        if (grammar->arguments == 0) {
            what += "no arguments";
        } else {
            what += std::to_string(grammar->arguments) +
                    (grammar->arguments == 1 ? " argument (" : " arguments (") +
                    std::string(grammar->usage) + ")";
        }
        return what + ", got " + std::to_string(given);
    }

    command.kind = grammar->kind;
    switch (grammar->kind) {
    case Kind::Steps:
        if (grammar->name == "wait") {
            double seconds = 0;
            if (!isDecimal(words[1], false) || !toDouble(words[1], seconds))
                return "'wait' wants a non-negative number of seconds, not " + quoted(words[1]);
            // There are 60 steps to a second, rounded to the nearest: 0.25 gives 15, 0.01 gives
            // 0.6 and so 1, and 0.008 gives 0.48 and so 0. The bound is checked before the cast,
            // because converting a double too large for the integer type is undefined.
            const double steps = std::round(seconds * 60.0);
            if (steps > kMaxWaitSteps) return "'wait' " + std::string(words[1]) + " is too long";
            command.steps = static_cast<std::uint64_t>(steps);
        } else if (!parseDigits(words[1], command.steps)) {
            return "'frames' wants a non-negative whole number, not " + quoted(words[1]);
        } else if (command.steps > static_cast<std::uint64_t>(kMaxWaitSteps)) {
            return "'frames' " + std::string(words[1]) + " is too long";
        }
        return "";
    case Kind::Down:
    case Kind::Move:
    case Kind::Up:
    case Kind::Cancel:
        if (!parseDigits(words[1], command.touchId))
            return "touch ID must be a non-negative whole number, not " + quoted(words[1]);
        if (!parseCoordinate(words[2], command.x))
            return "X must be a number of pixels, not " + quoted(words[2]);
        if (!parseCoordinate(words[3], command.y))
            return "Y must be a number of pixels, not " + quoted(words[3]);
        return "";
    case Kind::Tap:
        if (!parseCoordinate(words[1], command.x))
            return "X must be a number of pixels, not " + quoted(words[1]);
        if (!parseCoordinate(words[2], command.y))
            return "Y must be a number of pixels, not " + quoted(words[2]);
        return "";
    case Kind::Key:
        command.keyCode = Script::keyCodeFor(words[1]);
        if (command.keyCode < 0)
            return "unknown key " + quoted(words[1]) +
                   " (back, backspace, menu, enter, up, down, left, right, center, play)";
        return "";
    case Kind::Screenshot:
        if (!Script::isSafeFileName(words[1]))
            return "screenshot name " + quoted(words[1]) +
                   " must be letters, digits, '-', '_' and '.', not starting with '.'";
        command.name = std::string(words[1]);
        return "";
    case Kind::Autoplay:
    case Kind::Sound:
        if (words[1] == "on") {
            command.on = true;
        } else if (words[1] == "off") {
            command.on = false;
        } else {
            return quoted(grammar->name) + " wants on or off, not " + quoted(words[1]);
        }
        return "";
    case Kind::Resize:
    case Kind::Frame: {
        int w = 0, h = 0;
        if (!Script::parseFrame(words[1], w, h))
            return quoted(grammar->name) + " wants WxH with two positive whole numbers, not " +
                   quoted(words[1]);
        // Sides are at most kMaxFrameSide, 16384, and a float holds whole numbers of that size
        // exactly.
        command.width = static_cast<float>(w);
        command.height = static_cast<float>(h);
        return "";
    }
    case Kind::Insets:
    case Kind::SafeArea:
        for (int i = 0; i < 4; ++i) {
            double d = 0;
            // No sign is allowed, so each inset lies between 0 and kMaxFrameSide.
            if (!isDecimal(words[1 + i], false) || !toDouble(words[1 + i], d) || d > Script::kMaxFrameSide)
                return quoted(grammar->name) + " wants four numbers of pixels, not " + quoted(words[1 + i]);
            command.insets[i] = static_cast<float>(d);
        }
        return "";
    case Kind::Draws:
        // This bound only keeps the count within 2^53; RecordingHeader::take applies the much
        // lower kMaxDraws.
        if (!parseDigits(words[1], command.draws) || command.draws > static_cast<std::uint64_t>(kMaxWaitSteps))
            return "'draws' wants a whole number of draws, not " + quoted(words[1]);
        return "";
    case Kind::WaitSent: {
        // Set before the count is looked at, so a bare "wait-sent" returns with the default of 30
        // seconds.
        command.seconds = kWaitSentSeconds;
        if (given == 0) return "";
        if (!isDecimal(words[1], false) || !toDouble(words[1], command.seconds) || command.seconds > 86400)
            return "'wait-sent' wants a number of seconds up to 86400, not " + quoted(words[1]);
        return "";
    }
    case Kind::Rules:
    case Kind::Scene:
        // Any single word is taken here; whether such an id or screen exists isn't checked.
        command.name = std::string(words[1]);
        return "";
    case Kind::Mode:
    case Kind::Level:
        // Only the form is checked, not whether the game has such a mode or level: "-7" passes.
        if (!Script::parseInt(words[1], command.value))
            return quoted(grammar->name) + " wants an integer, not " + quoted(words[1]);
        return "";
    case Kind::Store:
        if (!isStoredKey(words[1])) {
            std::string keys;
            // The message is built from StoredKeys::All, so a new key is accepted and listed
            // without a change here.
            for (const char* k : StoredKeys::All) keys += std::string(keys.empty() ? "" : ", ") + k;
            return "unknown store key " + quoted(words[1]) + " (" + keys + ")";
        }
        command.name = std::string(words[1]);
        if (!Script::parseInt(words[2], command.value))
            return "a store value must be an integer, not " + quoted(words[2]);
        return "";
    case Kind::Background:
    case Kind::Foreground:
    case Kind::Snapshot:
    case Kind::Mute:
        return "";
    }
    return "unknown command " + quoted(words[0]);
}

}  // namespace

std::string ScriptError::describe() const {
    return "script:" + std::to_string(line) + ": " + message;
}

int Script::keyCodeFor(std::string_view name) {
    for (const KeyName& k : kKeys)
        if (k.name == name) return k.code;
    return -1;
}

std::string_view Script::keyNameFor(int keyCode) {
    for (const KeyName& k : kKeys)
        if (k.code == keyCode) return k.name;
    return {};
}

// Splits at the first 'x': "720x1280" gives 720 and 1280, while "1x2x3" fails because "2x3" isn't
// all digits. `width` and `height` are written only when both sides pass.
bool Script::parseFrame(std::string_view text, int& width, int& height) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    int w = 0, h = 0;
    if (!parseDigits(text.substr(0, x), w) || !parseDigits(text.substr(x + 1), h)) return false;
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) return false;
    width = w;
    height = h;
    return true;
}

std::string Script::coordinate(float value) {
    // Scripts have no spelling for infinity or NaN, and a NaN would never equal itself in the loop
    // below.
    if (!std::isfinite(value)) return "0";
    // The fewest decimals that read back as the same float: whole pixels
    // stay whole, and a script never sees an exponent.
    char text[64];
    // For 12.5 the first try, without decimals, reads back as another value, and one decimal gives
    // "12.5" and stops. The largest float has 39 digits before the point, so the sign, the point
    // and 12 decimals still fit in the 64 bytes.
    for (int decimals = 0; decimals <= 12; ++decimals) {
        std::snprintf(text, sizeof text, "%.*f", decimals, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    const std::string out = text;
    // Negative zero prints as "-0" and compares equal to 0, so it leaves the loop at once and
    // loses its sign here.
    return out == "-0" ? "0" : out;
}

std::vector<std::string_view> Script::words(std::string_view line) {
    // A '#' starts a comment even inside a word: "screenshot a#b" names the file "a". The words
    // returned are views into the caller's line.
    if (const auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return split(line);
}

bool Script::parseInt(std::string_view text, int& value) { return parseDigits(text, value, Sign::Allowed); }

bool Script::isSafeFileName(std::string_view name) {
    // Refusing a leading '.' rules out "." and "..", and the set below has no path separator, so a
    // name can't lead to another folder.
    if (name.empty() || name.front() == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

Script::LineReader::Result Script::LineReader::read(std::string_view line, ScriptCommand& command,
                                                  ScriptError& error) {
    // Counted before any check, so blank, overlong and faulty lines keep the numbers in later
    // errors right.
    ++lineNumber_;
    // `line` comes without its line end, though a '\r' still counts: 4096 bytes pass and 4097
    // don't.
    if (line.size() > MaxLineLength) {
        error = {lineNumber_, "the line is longer than " + std::to_string(MaxLineLength) + " bytes"};
        return Result::Error;
    }
    const auto words = Script::words(line);
    if (words.empty()) return Result::Nothing;

    // Callers may pass the same command for line after line; the reset keeps values of the last
    // one from showing through.
    command = ScriptCommand{};
    command.line = lineNumber_;
    std::string problem = parseLine(words, command);
    // The header sets up the run before the game starts; later it could only
    // be ignored or change a game already under way.
    if (problem.empty() && command.isHeader() && pastHeader_)
        problem = quoted(words[0]) + " belongs to the header, before the first other command";
    if (!problem.empty()) {
        error = {lineNumber_, std::move(problem)};
        return Result::Error;
    }
    // Only an accepted command ends the header. After a faulty "tap" line a "mode 1" is still
    // taken, so one mistake doesn't bring a string of others.
    if (!command.isHeader()) pastHeader_ = true;
    return Result::Command;
}

Script Script::parse(std::string_view text) {
    Script script;
    LineReader reader;
    std::size_t start = 0;
    // A text that ends in a line end gives no extra empty line, and a last line without one is
    // still read.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;

        ScriptCommand command;
        ScriptError error;
        // Reading goes on after an error, so one pass reports every bad line.
        switch (reader.read(line, command, error)) {
        case LineReader::Result::Command: script.commands_.push_back(std::move(command)); break;
        case LineReader::Result::Error: script.errors_.push_back(std::move(error)); break;
        case LineReader::Result::Nothing: break;
        }
    }
    // Good lines around a bad one are dropped as well, so a caller that runs commands() can't play
    // part of a faulty script.
    if (!script.errors_.empty()) script.commands_.clear();
    return script;
}

namespace {

bool readAll(std::FILE* file, std::string& text) {
    char chunk[65536];
    for (;;) {
        const std::size_t n = std::fread(chunk, 1, sizeof chunk, file);
        text.append(chunk, n);
        // A short read means the end or a failure, and ferror tells which. A file of exactly 65536
        // bytes takes a second read that returns 0. On failure `text` keeps what had arrived.
        if (n < sizeof chunk) return !std::ferror(file);
    }
}

}  // namespace

Script Script::load(const std::string& path) {
    std::string text;
    if (path == "-") {
        readAll(stdin, text);
    } else {
        // A folder opens like a file here and then reads as empty: it would
        // pass for an empty script.
        struct stat st;
        // When stat itself fails, say for a missing file, the code goes on to fopen, whose failure
        // is reported below.
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            Script failed;
            // The leading :: turns off argument-dependent lookup. `path` is a std::string, so a
            // plain quoted(path) could pick std::quoted wherever <iomanip> is included.
            failed.errors_.push_back({0, "can't read " + ::quoted(path) + ": it is a folder"});
            return failed;
        }
        std::FILE* file = std::fopen(path.c_str(), "rb");
        // A null `file` is neither read nor closed, and an open one is closed before the result is
        // looked at, so a failed read leaves no file open.
        const bool read = file && readAll(file, text);
        if (file) std::fclose(file);
        if (!read) {
            Script failed;
            failed.errors_.push_back({0, "can't read " + ::quoted(path)});
            return failed;
        }
    }
    return parse(text);
}
