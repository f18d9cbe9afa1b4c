/*
 * Checks a recorded game script line by line, without playing it, and returns a sentence about the
 * first problem it meets. Header commands come first and fix the rules and the screen size; the
 * first other command ends the header and has it checked. From then on step counts the game time
 * used so far, which limits both the length of the recording and how quickly touches may follow
 * each other.
 */
#include "scores/RecordingCheck.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <vector>

namespace scores {

namespace {

// The words are views into line, so they are good only as long as the recording's text. Runs of
// blanks count as one gap.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t') ++j;
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j;
    }
    return out;
}

bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (const char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Needs digits on both sides of a dot, so 5. and .5 are refused, as are exponents and a plus sign.
bool decimal(std::string_view s, bool sign) {
    if (sign && !s.empty() && s.front() == '-') s.remove_prefix(1);
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) return digits(s);
    return digits(s.substr(0, dot)) && digits(s.substr(dot + 1));
}

// A plain decimal number (as the game's scripts write them), or nothing.
bool number(std::string_view s, bool sign, double& out) {
    if (!decimal(s, sign) || s.size() > 64) return false;
    // strtod needs a NUL at the end, which a view doesn't promise.
    const std::string text(s);
    out = std::strtod(text.c_str(), nullptr);
    return std::isfinite(out);
}

// Reads 390x844 as 390 and 844. Up to six digits a side are allowed, and a zero side is refused.
bool size(std::string_view s, double& w, double& h) {
    const auto x = s.find('x');
    if (x == std::string_view::npos) return false;
    const auto a = s.substr(0, x), b = s.substr(x + 1);
    if (!digits(a) || !digits(b) || a.size() > 6 || b.size() > 6) return false;
    w = std::strtod(std::string(a).c_str(), nullptr);
    h = std::strtod(std::string(b).c_str(), nullptr);
    return w > 0 && h > 0;
}

std::string at(int line) { return "line " + std::to_string(line) + " of the recording "; }

// Cuts the word to 40 characters, so a message stays short whatever the recording holds.
std::string shown(std::string_view word) {
    std::string out = "'";
    out.append(word.substr(0, 40));
    out.append(word.size() > 40 ? "...'" : "'");
    return out;
}

}  // namespace

std::string RecordingCheck::problem(std::string_view record, std::string_view rules) {
    bool header = true;
    std::string recordedRules;
    double width = 0, height = 0;
    std::uint64_t step = 0;
    std::deque<std::uint64_t> changes;  // the steps of the touch changes of the last second
    int line = 0;

    // One touch change at `when`: more than a finger makes in a second?
    auto change = [&](std::uint64_t when) {
        while (!changes.empty() && changes.front() + kStepsPerSecond <= when) changes.pop_front();
        changes.push_back(when);
        return changes.size() > static_cast<std::size_t>(kMaxTouchChanges);
    };
    auto headerProblem = [&]() -> std::string {
        if (recordedRules.empty()) return "the recording doesn't say what rules it was made under";
        if (recordedRules != rules)
            return "the recording was made under rules " + recordedRules.substr(0, 40) +
                   "; this service replays rules " + std::string(rules);
        if (width <= 0) return "the recording doesn't say how big the screen was";
        return "";
    };
    const std::string tooLong = "the recording plays longer than the 2 hours of game time the service replays";
    const std::string tooFast = "has more than " + std::to_string(kMaxTouchChanges) +
                                " touch changes within one second, more than a finger makes";

    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string_view::npos) end = record.size();
        std::string_view text = record.substr(start, end - start);
        // After a last line without a newline this lands one past the end, which also stops the
        // loop.
        start = end + 1;
        ++line;
        // Comments are cut off before the character test, so they may hold any bytes.
        if (const auto hash = text.find('#'); hash != std::string_view::npos) text = text.substr(0, hash);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        // What is left must be printable ASCII or tabs; the '\r' of a CRLF line has just been
        // removed.
        for (const char c : text)
            if (static_cast<unsigned char>(c) < 0x20 ? c != '\t' : static_cast<unsigned char>(c) >= 0x7f)
                return at(line) + "holds characters that no script has";
        const auto w = words(text);
        if (w.empty()) continue;
        const std::string_view command = w[0];
        const std::size_t arguments = w.size() - 1;

        if (command == "rules" || command == "frame" || command == "scene" || command == "mode" ||
            command == "level" || command == "mute" || command == "store") {
            if (!header) return at(line) + "names " + shown(command) + " after the game has started";
            // Without exactly one argument nothing is stored, and headerProblem() then reports the
            // rules as missing, unless another line named them.
            if (command == "rules" && arguments == 1) recordedRules = std::string(w[1]);
            if (command == "frame" && (arguments != 1 || !size(w[1], width, height)))
                return at(line) + "has a frame that is not WxH";
            continue;
        }
        // Runs once, at the first command that isn't a header one, so width and height are known
        // before any touch is compared with them.
        if (header) {
            header = false;
            if (std::string why = headerProblem(); !why.empty()) return why;
        }

        if (command == "frames" || command == "wait") {
            double n = 0;
            if (arguments != 1 || !number(w[1], false, n))
                return at(line) + "is not a command the game knows";
            // wait counts seconds and is rounded to the nearest step; frames counts steps
            // directly.
            const double steps = command == "wait" ? std::round(n * kStepsPerSecond) : n;
            // Compared as doubles before the cast, since a number of up to 64 digits needn't fit
            // an integer. The subtraction can't wrap, because step is at most kMaxSteps whenever a
            // line begins.
            if (steps > static_cast<double>(kMaxSteps - step))
                return tooLong;
            step += static_cast<std::uint64_t>(steps);
        } else if (command == "down" || command == "move" || command == "up" || command == "cancel" ||
                   command == "tap") {
            // tap has its x in word 1, as in "tap 10 20"; the others have a whole number before
            // it, as in "down 0 10 20".
            const std::size_t xAt = command == "tap" ? 1 : 2;
            double x = 0, y = 0;
            if (arguments != xAt + 1 || (xAt == 2 && !digits(w[1])) || !number(w[xAt], true, x) ||
                !number(w[xAt + 1], true, y))
                return at(line) + "is not a command the game knows";
            // The edges count as inside: x may equal width. After a resize the new size applies.
            if (x < 0 || y < 0 || x > width || y > height)
                return at(line) + "touches outside the screen";
            if (command == "tap") {
                // A tap is a finger going down and up again, so it makes two changes, one step
                // apart, and takes two steps.
                if (change(step) || change(step + 1)) return "the recording " + tooFast;
                step += 2;
            } else if (command != "move" && change(step)) {
                // A finger going down or up is a change; sliding is not: the
                // play fields ignore it, and a phone reports a held finger's
                // every slight slide, up to 120 times a second.
                return "the recording " + tooFast;
            }
        } else if (command == "resize") {
            if (arguments != 1 || !size(w[1], width, height)) return at(line) + "is not a command the game knows";
        } else if (command == "autoplay") {
            // Switching the built-in player off changes nothing about who plays, so that form
            // passes.
            if (arguments == 1 && w[1] == "off") continue;
            return at(line) + "lets the built-in player play";
        } else if (command == "snapshot" || command == "screenshot") {
            return at(line) + "asks for a " + std::string(command) + ", which is no player's input";
        } else if (command != "key" && command != "background" && command != "foreground" && command != "sound") {
            return at(line) + "is not a command the game knows: " + shown(command);
        }
        // Catches taps, which add their steps without the test made for frames and wait.
        if (step > kMaxSteps) return tooLong;
    }
    // Reached when no line went beyond the header, an empty recording included. A fault in the
    // header is reported ahead of the missing input.
    if (header) {
        if (std::string why = headerProblem(); !why.empty()) return why;
        return "the recording holds no input";
    }
    return "";
}

}  // namespace scores
