/*
 * Reads a recording from top to bottom and stops at the first thing that bars it from a replay.
 * Header lines are gathered until the first input line; there the header is judged, and its frame
 * size becomes the bounds for touches. One step counter runs through the input, limiting its
 * length and feeding two rate windows, while a second counter holds steps not yet written to the
 * canonical text. The caller's facts are filled at the very end, so a refusal leaves them
 * untouched.
 */
#include "replay/native/RecordingCheck.h"

#include <charconv>
#include <deque>

namespace {

using Kind = ScriptCommand::Kind;

// The steps of the last second's events of one kind, to hold them to a rate.
class Window {
public:
    // Steps must be added in rising or equal order, since old ones are dropped from the front. An
    // event at step 0 still counts at step 59 and is gone at step 60. With `most` at 20, the
    // twentieth event in such a span passes and the twenty-first makes add() return true.
    explicit Window(int most) : most_(most) {}
    // One event at `step`: more than `most` within a second?
    bool add(std::uint64_t step) {
        while (!steps_.empty() && steps_.front() + RecordingCheck::kStepsPerSecond <= step) steps_.pop_front();
        // Pushed before the count is taken, so the event being judged counts itself.
        steps_.push_back(step);
        return steps_.size() > static_cast<std::size_t>(most_);
    }

private:
    int most_;
    std::deque<std::uint64_t> steps_;
};

std::string number(float value) {
    // Six decimals, one spelling per float: what std::to_string spells, without
    // its trip through printf (a recording has thousands of these).
    char text[64];
    // The largest float has 39 digits before the point, so with sign, point and six decimals 47
    // characters are enough and the buffer can't run out.
    const auto end = std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(text, end.ptr);
}

bool printable(std::string_view line) {
    for (const char c : line) {
        // Plain char may be signed, and a byte from 0x80 up would then compare as negative. Tab
        // and carriage return pass; a newline doesn't come here, as check() splits on it.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 ? c != '\t' && c != '\r' : u >= 0x7f) return false;
    }
    return true;
}

std::string at(int line) { return "line " + std::to_string(line) + " of the recording "; }

}  // namespace

std::optional<Refusal> RecordingCheck::check(std::string_view record, std::string_view rules,
                                             RecordingFacts* facts) {
    RecordingFacts found;
    RecordingHeader& header = found.header;
    bool inHeader = true;
    std::uint64_t step = 0;
    std::uint64_t pendingSteps = 0;  // merged into one line of `play`
    Window changes(kMaxChangesPerSecond), moves(kMaxMovesPerSecond);
    float width = 0, height = 0;

    // An hour is 60 * 60 * 60 = 216000 steps, so the sentence says 10.
    const Refusal tooLong{"too-long", "the recording plays longer than the " + std::to_string(kMaxSteps / 216000) +
                                          " hours of game time the service replays"};
    const Refusal tooFast{"too-fast", "the recording has more than " + std::to_string(kMaxChangesPerSecond) +
                                          " touch changes or other inputs within one second, more than a finger makes"};
    const Refusal tooDense{"too-dense", "the recording has more than " + std::to_string(kMaxMovesPerSecond) +
                                            " finger moves within one second, more than fingers make"};

    // Runs once, at the first input line or, when there is none, at the end. Besides judging the
    // header it sets the bounds for touches and starts the canonical text, so it has to run before
    // the first input command is handled.
    auto headerProblem = [&]() -> std::optional<Refusal> {
        if (header.rules.empty()) return Refusal{"no-rules", "the recording doesn't say what rules it was made under"};
        if (header.rules != rules)
            return Refusal{"rules-differ", "the recording was made under rules " + header.rules.substr(0, 40) +
                                               "; this service replays rules " + std::string(rules)};
        if (header.width <= 0) return Refusal{"no-frame", "the recording doesn't say how big the screen was"};
        width = static_cast<float>(header.width);
        height = static_cast<float>(header.height);
        found.play = "frame " + std::to_string(header.width) + "x" + std::to_string(header.height) + "\n";
        if (header.insets) {
            found.play += "insets";
            for (float v : *header.insets) {
                found.play += ' ';
                found.play += number(v);
            }
            found.play += "\n";
        }
        if (!header.scene.empty()) found.play += "scene " + header.scene + "\n";
        if (header.mode) found.play += "mode " + std::to_string(*header.mode) + "\n";
        if (header.level) found.play += "level " + std::to_string(*header.level) + "\n";
        // A header that gives no draws is written like one that gives 0, so both yield the same
        // text.
        found.play += "draws " + std::to_string(header.draws.value_or(0)) + "\n";
        return std::nullopt;
    };
    // Steps of 3 and then 4 with no input between them become the single line "frames 7"; a total
    // of zero writes nothing.
    auto flushSteps = [&] {
        if (pendingSteps) found.play += "frames " + std::to_string(pendingSteps) + "\n";
        pendingSteps = 0;
    };
    // The edges count as inside: x equal to width passes.
    auto touchOutside = [&](float x, float y) { return x < 0 || y < 0 || x > width || y > height; };

    Script::LineReader reader;
    std::size_t start = 0;
    while (start < record.size()) {
        std::size_t end = record.find('\n', start);
        if (end == std::string_view::npos) end = record.size();
        const std::string_view line = record.substr(start, end - start);
        start = end + 1;
        // The reader hasn't been given this line yet, so its count is one behind the line to be
        // named.
        if (!printable(line))
            return Refusal{"not-a-script", at(reader.lineNumber() + 1) + "holds characters that no script has"};
        ScriptCommand command;
        ScriptError error;
        const auto got = reader.read(line, command, error);
        if (got == Script::LineReader::Result::Nothing) continue;
        if (got == Script::LineReader::Result::Error)
            return Refusal{"not-a-script", at(error.line) + "is not a command the game knows: " +
                                               error.message.substr(0, 200)};
        if (command.isHeader()) {
            std::string problem;
            if (!header.take(command, problem)) return Refusal{"random-position", at(command.line) + "starts too far on: " + problem};
            continue;
        }
        if (inHeader) {
            inHeader = false;
            if (auto why = headerProblem()) return why;
        }

        const int line_ = command.line;
        switch (command.kind) {
        case Kind::Steps:
            // `step` never passes kMaxSteps, so this subtraction can't wrap, where adding first
            // could. At step 2159990, 10 more steps are taken and 11 are refused.
            if (command.steps > kMaxSteps - step) return tooLong;
            step += command.steps;
            pendingSteps += command.steps;
            continue;
        case Kind::Down:
        case Kind::Up:
        case Kind::Cancel:
        case Kind::Move:
            if (touchOutside(command.x, command.y))
                return Refusal{"outside-screen", at(line_) + "touches outside the screen"};
            // A finger going down or up is a change; sliding is not: the play
            // fields ignore it, and a phone reports a held finger's every
            // slight slide.
            if (command.kind == Kind::Move ? moves.add(step) : changes.add(step))
                return command.kind == Kind::Move ? tooDense : tooFast;
            if (command.kind != Kind::Move) ++found.fingerChanges;
            break;
        case Kind::Tap:
            if (touchOutside(command.x, command.y))
                return Refusal{"outside-screen", at(line_) + "touches outside the screen"};
            // A tap is a finger down at this step and up at the next, so it takes two places in
            // the window. Ten taps in a row fill a second's 20 changes, and an eleventh is
            // refused.
            if (changes.add(step) || changes.add(step + 1)) return tooFast;
            if (2 > kMaxSteps - step) return tooLong;
            found.fingerChanges += 2;
            break;
        case Kind::Resize:
            // Touches after this line are held to the new size.
            width = command.width;
            height = command.height;
            if (changes.add(step)) return tooFast;
            break;
        case Kind::Key:
        case Kind::SafeArea:
        case Kind::Background:
        case Kind::Foreground:
        case Kind::Sound:
            if (changes.add(step)) return tooFast;
            break;
        case Kind::Autoplay:
            // Switching the built-in player off is let through, and counts as a change.
            if (command.on) return Refusal{"not-input", at(line_) + "lets the built-in player play"};
            if (changes.add(step)) return tooFast;
            break;
        case Kind::Snapshot:
        case Kind::Screenshot:
            return Refusal{"not-input", at(line_) + "asks for a " +
                                            std::string(command.kind == Kind::Snapshot ? "snapshot" : "screenshot") +
                                            ", which is no player's input"};
        case Kind::WaitSent:
            return Refusal{"not-input", at(line_) + "waits for the scores service, which is no player's input"};
        default: break;
        }
        // The line as the play knows it: one spelling for every number.
        flushSteps();
        // Words joined by single spaces. This stays the text of the kinds that the switch below
        // doesn't rewrite, such as keys and sound.
        std::string canonical;
        for (const std::string_view word : Script::words(line)) {
            if (!canonical.empty()) canonical += ' ';
            canonical += word;
        }
        // The tap's own two steps count as time but stay out of pendingSteps, because the tap's
        // line already stands for them.
        if (command.kind == Kind::Tap) step += 2;
        switch (command.kind) {
        case Kind::Down:
        case Kind::Move:
        case Kind::Up:
        case Kind::Cancel:
            // The first word is kept and the rest written anew from the parsed values: `down` with
            // touch 0 at 10, 20.5 becomes "down 0 10.000000 20.500000".
            canonical = canonical.substr(0, canonical.find(' ')) + " " + std::to_string(command.touchId) + " " +
                        number(command.x) + " " + number(command.y);
            break;
        case Kind::Tap: canonical = "tap " + number(command.x) + " " + number(command.y); break;
        case Kind::Resize:
            canonical = "resize " + std::to_string(static_cast<int>(command.width)) + "x" +
                        std::to_string(static_cast<int>(command.height));
            break;
        case Kind::SafeArea:
            canonical = "safe-area";
            for (const float v : command.insets) canonical += " " + number(v);
            break;
        default: break;
        }
        found.play += canonical + "\n";
    }
    // The header is judged first even here, so a recording with neither rules nor input is refused
    // as "no-rules".
    if (inHeader) {
        if (auto why = headerProblem()) return why;
        return Refusal{"no-input", "the recording holds no input"};
    }
    // Steps after the last input have no later line to flush them.
    flushSteps();
    found.steps = step;
    if (facts) *facts = std::move(found);
    return std::nullopt;
}
