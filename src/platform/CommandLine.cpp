/*
 * Turns the program's arguments into an Options, or into one error message, and finds the folder
 * of the pictures. One table, kOptions, feeds both getopt_long and the wording of the errors;
 * parse walks the arguments with it, hands each value to its checker, and then refuses
 * combinations that can't run. checkStart and resourceFolder are separate steps that work on what
 * parse has filled in. getopt_long keeps its position in globals, so two parses must not run at
 * the same time.
 */
#include "platform/CommandLine.h"

#include <getopt.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include "app/GameMode.h"
#include "replay/Digits.h"
#include "replay/Script.h"

#ifndef HUEMUNCH_VERSION
#define HUEMUNCH_VERSION "0.0.0"
#endif
#ifndef HUEMUNCH_BUILD_RESOURCES
#define HUEMUNCH_BUILD_RESOURCES ""
#endif
#ifndef HUEMUNCH_INSTALL_RESOURCES
#define HUEMUNCH_INSTALL_RESOURCES "/usr/local/share/huemunch"
#endif

namespace {

// The error_code form doesn't throw: a path that is missing or can't be looked at simply counts as
// no directory.
bool isDirectory(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

// This text is kept by hand, apart from kOptions, so a new option has to be added in both.
const char* CommandLine::usage() {
    return "huemunch [options]\n"
           "  --frame WxH         the screen's size in pixels (default 960x640)\n"
           "  --resources DIR     folder holding sd/, hd1/, hd2/ and fonts/ (default: the build's, or the "
           "installed one)\n"
           "  --store FILE        the persistent store (default: in the user's state folder)\n"
           "  --headless          no window and no display needed; simulated time only (with --script)\n"
           "  --script FILE       run the commands in FILE ('-' for standard input), then exit "
           "with status 0\n"
           "  --snapshots FILE    where 'snapshot' writes, as JSON Lines (default: standard "
           "error)\n"
           "  --screenshots DIR   where 'screenshot NAME' writes NAME.png\n"
           "  --scene NAME        open this screen first instead of the main menu (a layer class "
           "name of the game)\n"
           "  --mode N, --level N set the game state's mode and level before the first screen\n"
           "  --autoplay          the built-in player plays (for demos, soak runs and tests)\n"
           "  --mute              no sound this time (the stored choice of the M key is kept)\n"
           "  --record FILE       write the run's input to FILE as a script that --headless "
           "--script FILE replays\n"
           "  --result FILE       when the run ends, write one JSON line to FILE: the rules, the "
           "steps, the games finished and the last one's mode, score and start level\n"
           "  --scores URL        the leaderboards' service (default: $HUEMUNCH_SCORES_URL; none: no "
           "leaderboards)\n"
           "  --replay-worker     replay recordings for a scores service: requests on standard input, "
           "answers on standard output (see the README)\n"
           "  --list-scenes       the screens --scene takes, one a line\n"
           "  -h, --help, --version\n"
           "Options take their value as the next argument or after '=': --frame=720x1280.\n";
}

std::string CommandLine::versionLine() { return std::string("huemunch ") + HUEMUNCH_VERSION; }

// Script's own parser, so a number on the command line follows the same rules as one in a script.
bool CommandLine::parseInt(std::string_view text, int& value) { return Script::parseInt(text, value); }

// The sides are read into locals first, so a refused text leaves `frame` as it was, the default
// included.
bool CommandLine::parseFrame(std::string_view text, engine::Size& frame) {
    int w = 0, h = 0;
    if (!Script::parseFrame(text, w, h)) return false;
    frame = {static_cast<float>(w), static_cast<float>(h)};
    return true;
}

// The casts drop any fraction: 960.0 by 640.0 becomes "960x640", the form that --frame takes.
std::string CommandLine::frameText(engine::Size frame) {
    return std::to_string(static_cast<int>(frame.width)) + "x" +
           std::to_string(static_cast<int>(frame.height));
}

namespace {

// getopt_long's codes for the long options, past every character.
enum OptionId {
    Frame = 256,
    Resources,
    StoreFile,
    Headless,
    ScriptFile,
    Snapshots,
    Screenshots,
    SceneName,
    Mode,
    Level,
    Autoplay,
    Mute,
    Record,
    Result,
    Scores,
    Help,
    Version,
    ReplayWorker,
    ListScenes,
};

struct KnownOption {
    const char* name;
    int id;
    const char* value;  // what the value is, for messages; null: takes none
};

// Rows are found by id, so their order is free. A non-null third field does two jobs: it makes
// getopt_long demand a value, and it is the word shown in the messages. A new option needs its
// OptionId, a row here and a case in parse.
constexpr KnownOption kOptions[] = {
    {"frame", Frame, "WxH"},          {"resources", Resources, "DIR"},
    {"store", StoreFile, "FILE"},     {"headless", Headless, nullptr},
    {"script", ScriptFile, "FILE"},   {"snapshots", Snapshots, "FILE"},
    {"screenshots", Screenshots, "DIR"}, {"scene", SceneName, "NAME"},
    {"mode", Mode, "N"},              {"level", Level, "N"},
    {"autoplay", Autoplay, nullptr},  {"mute", Mute, nullptr},
    {"record", Record, "FILE"},       {"result", Result, "FILE"},
    {"scores", Scores, "URL"},
    {"help", Help, nullptr},          {"version", Version, nullptr},
    {"replay-worker", ReplayWorker, nullptr}, {"list-scenes", ListScenes, nullptr},
};

// Null for an id outside the table, such as a short option's letter; parse uses that to tell an
// unknown option from a known one used wrongly.
const KnownOption* knownOption(int id) {
    for (const KnownOption& known : kOptions)
        if (known.id == id) return &known;
    return nullptr;
}

// "--name" as it is typed in full.
std::string dashed(const KnownOption& known) { return std::string("--") + known.name; }

// getopt_long also takes any unambiguous start of a name ("--fr"); that
// would make a new option break what people have typed for years ("--s"
// means --scene until a --store comes), so only whole names count.
bool typedInFull(std::string_view typed, const KnownOption& known) {
    // Words with a single dash, such as "-h", can't be shortened names and pass. "--fr=720x1280"
    // loses its dashes and everything from '=' on, and the "fr" that is left differs from "frame",
    // so it is refused.
    if (typed.substr(0, 2) != "--") return true;
    typed.remove_prefix(2);
    return typed.substr(0, typed.find('=')) == known.name;
}

}  // namespace

// Stops at the first error. Options read before it stay set, so `options` is only to be used after
// true. An option given twice keeps its last value.
bool CommandLine::parse(int argc, const char* const* argv, Options& options, std::string& error) {
    // Built on the first call and kept. The null flag in each row makes getopt_long return the
    // row's id instead of storing it somewhere.
    static const std::vector<option> longOptions = [] {
        std::vector<option> out;
        for (const KnownOption& known : kOptions)
            out.push_back({known.name, known.value ? required_argument : no_argument, nullptr, known.id});
        // getopt_long finds the end of the table by this row of zeros; without it the search would
        // run past the vector.
        out.push_back({nullptr, 0, nullptr, 0});
        return out;
    }();
    auto unknown = [&](std::string_view typed) {
        error = "huemunch: unknown option '" + std::string(typed) + "' (try --help)";
        return false;
    };

    // '-': arguments that are no option come back in order (and are
    // refused), rather than being moved to the end; ':': a missing value is
    // told apart from an unknown option. Messages are the game's own.
    int others = 0;  // options that a replay worker can't take
    opterr = 0;
    optind = 0;  // 0 starts afresh, also after an earlier parse
    // getopt_long's signature wants non-const pointers. With '-' leading the short options it
    // doesn't reorder the arguments, so the cast leads to no writes.
    char* const* args = const_cast<char* const*>(argv);
    for (;;) {
        // Taken before the call, which moves optind on: this is the word about to be read, needed
        // whole for typedInFull and the messages. While optind is 0 that word is argv[1].
        const int at = optind == 0 ? 1 : optind;
        const std::string_view typed = at < argc ? argv[at] : "";
        int index = -1;
        const int c = getopt_long(argc, args, "-:h", longOptions.data(), &index);
        if (c == -1) {
            // Stopped at "--" with arguments after it: there are no such
            // arguments, and a lone "--" was never an option either.
            if (at < argc) return unknown(typed);
            break;
        }
        // Code 1 is an argument that is no option, with its text in optarg: a stray "game.txt" is
        // reported by that name.
        if (c == 1) return unknown(optarg ? optarg : "");
        if (c == '?') {
            // '?' also comes back for a value given to an option that takes none, with that
            // option's id in optopt. So "--mute=1" is told that --mute takes no value, while a
            // name that isn't in the table ends as unknown.
            const KnownOption* known = knownOption(optopt);
            if (known && !known->value) {
                error = "huemunch: " + dashed(*known) + " takes no value";
                return false;
            }
            return unknown(typed);
        }
        if (c == ':') {
            // "--frame" as the last word gives "--frame needs a value (WxH)".
            const KnownOption* known = knownOption(optopt);
            error = "huemunch: " + (known ? dashed(*known) : std::string(typed)) + " needs a value (" +
                    (known && known->value ? known->value : "") + ")";
            return false;
        }
        // The short form has no row in kOptions, so it is handled before the lookup. It isn't
        // counted in `others` either, which is why the replay worker's check below also looks at
        // options.help.
        if (c == 'h') {
            options.help = true;
            continue;
        }
        const KnownOption* known = knownOption(c);
        if (!known || !typedInFull(typed, *known)) return unknown(typed);
        // Counts all but the two options a replay worker may have; --help and --version in their
        // long forms count too.
        if (c != Resources && c != ReplayWorker) ++others;

        // A value is taken whatever it looks like: a file may well be called "-".
        const std::string_view value = optarg ? optarg : "";
        // Catches "--store=" and an argument of "", which getopt_long accepts as values. Only for
        // options whose row names a value, as known->value goes into the message.
        auto text = [&](std::string& out) {
            if (value.empty()) {
                error = "huemunch: " + dashed(*known) + " needs a non-empty value (" + known->value + ")";
                return false;
            }
            out = std::string(value);
            return true;
        };
        // The result is an optional, so "--mode 0" stays different from no --mode at all;
        // checkStart relies on that. A refused text leaves `out` alone.
        auto integer = [&](std::optional<int>& out) {
            int n = 0;
            if (!parseInt(value, n)) {
                error = "huemunch: " + dashed(*known) + " wants an integer, not '" + std::string(value) + "'";
                return false;
            }
            out = n;
            return true;
        };
        bool ok = true;
        switch (c) {
        case Frame:
            if (!parseFrame(value, options.frame)) {
                error = "huemunch: --frame wants WxH with two positive integers up to " +
                        std::to_string(CommandLine::kMaxFrameSide) + ", not '" + std::string(value) + "'";
                ok = false;
            }
            break;
        case Resources: ok = text(options.resources); break;
        case StoreFile: ok = text(options.store); break;
        case Headless: options.headless = true; break;
        case ScriptFile: ok = text(options.script); break;
        case Snapshots: ok = text(options.snapshots); break;
        case Screenshots: ok = text(options.screenshots); break;
        case SceneName: ok = text(options.scene); break;
        case Mode: ok = integer(options.mode); break;
        case Level: ok = integer(options.level); break;
        case Autoplay: options.autoplay = true; break;
        case Mute: options.mute = true; break;
        case Record: ok = text(options.record); break;
        case Result: ok = text(options.result); break;
        case Scores:
            // Stored first and checked after, so a refused URL is still in `options` when parse
            // returns false.
            ok = text(options.scores);
            if (ok && !isServiceUrl(options.scores)) {
                // A mistaken URL may be long; the start of it is enough to know it by.
                const std::string shown =
                    options.scores.size() > 80 ? options.scores.substr(0, 80) + "..." : options.scores;
                error = "huemunch: --scores wants an http:// or https:// URL (a host, a port from 1 "
                        "to 65535 if any, a path), not '" + shown + "'";
                ok = false;
            }
            break;
        case Help: options.help = true; break;
        case Version: options.version = true; break;
        case ReplayWorker: options.replayWorker = true; break;
        case ListScenes: options.listScenes = true; break;
        // Reached only by a row of kOptions that has no case here: such an option is refused
        // instead of being silently ignored.
        default: return unknown(typed);
        }
        if (!ok) return false;
    }
    // Each replay brings its own run's options; only the pictures are the worker's.
    if (options.replayWorker && (others > 0 || options.help)) {
        error = "huemunch: --replay-worker takes no option but --resources";
        return false;
    }
    // Without a window and without a script nothing would ever end the run:
    // it would play unseen at full speed until killed.
    if (options.headless && options.script.empty() && !options.help && !options.version && !options.listScenes) {
        // "--headless --version" passes without a script, while "--headless --mute" ends here.
        error = "huemunch: --headless needs --script FILE ('-' for standard input)";
        return false;
    }
    return true;
}

namespace {

// Plain ranges instead of isalnum, so the locale has no say and bytes beyond ASCII are refused.
// '%' isn't among them, so escapes such as "%20" are refused too.
bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == '~';
}

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The longest host name DNS can carry.
constexpr std::size_t kMaxHostName = 253;

}  // namespace

// Works on the text alone and looks nothing up. The scheme must be in lower case, as starts_with
// compares exactly.
bool CommandLine::isServiceUrl(std::string_view url) {
    std::string_view rest;
    if (url.starts_with("http://")) rest = url.substr(7);
    else if (url.starts_with("https://")) rest = url.substr(8);
    else return false;
    // host[:port][/path]: no query, fragment, user or blank that would change
    // what is asked, and nothing a resolver would only fail on later.
    const std::size_t slash = rest.find('/');
    // "host:8080/v1" splits into "host:8080" and "/v1". Without a slash, find gives npos, so the
    // authority is the whole rest and the path is empty, which is accepted.
    const std::string_view authority = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? "" : rest.substr(slash);
    // '?', '#', '@', '%' and blanks all fall outside this set. A '?' that comes before any slash
    // lands in the authority and is refused by the checks there.
    for (char c : path)
        if (!isNameCharacter(c) && c != '/' && c != ':' && c != '[' && c != ']') return false;

    std::string_view host, port;
    bool portGiven = false;
    // An IPv6 address has colons of its own, so brackets mark where it ends and the port begins.
    // In "[::1]:8080" the closing bracket is at 4, the host is the 3 characters "::1", and `after`
    // is ":8080".
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return false;
        host = authority.substr(1, close - 1);
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            // Only a port may follow the bracket: "[::1]x" is refused.
            if (after.front() != ':') return false;
            portGiven = true;
            port = after.substr(1);
        }
        // Brackets are for IPv6 only, so a name or an IPv4 address inside them is refused, and so
        // is "[]". Dots are still allowed below, for addresses that end in IPv4 form.
        if (host.find(':') == std::string_view::npos) return false;
        for (char c : host)
            if (!isHexDigit(c) && c != ':' && c != '.') return false;
    } else {
        const std::size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portGiven = true;
            port = authority.substr(colon + 1);
        }
        // An empty host comes from a slash or a colon right after the scheme.
        if (host.empty() || host.size() > kMaxHostName) return false;
        for (char c : host)
            if (!isNameCharacter(c)) return false;
    }
    // portGiven tells "host:" from "host": the first must still pass the check of its port, the
    // second has none to check. Ports 0 and 65536 are both out of range.
    int number = 0;
    if (portGiven && (!parseDigits(port, number) || number < 1 || number > 65535)) return false;
    return true;
}

// Meant for options that parse has filled. Only FirstScreen is restricted; any other scene name
// passes here, whether or not such a screen exists.
bool CommandLine::checkStart(const Options& options, std::string& error) {
    if (options.scene == "FirstScreen") {
        // Without --mode this becomes None, which is neither of the two accepted modes, so
        // FirstScreen always needs a mode given.
        const int mode = options.mode.value_or(GameMode::None);
        if (mode != GameMode::Classic && mode != GameMode::Casual) {
            error = "FirstScreen leads on to Classic or Casual only, so it wants mode " +
                    std::to_string(GameMode::Classic) + " or " + std::to_string(GameMode::Casual) +
                    (options.mode ? ", not " + std::to_string(mode) : ", and none was given");
            return false;
        }
    }
    return true;
}

// Tries the folder given, the one beside the program, the build's and the installed one, in that
// order. A given folder is returned unchecked, so a mistyped one isn't quietly replaced by
// another.
std::string CommandLine::resourceFolder(const std::string& given) {
    namespace fs = std::filesystem;
    if (!given.empty()) return given;
    // An installed game uses the pictures installed beside it, even on the
    // machine that built it; a game run from its build folder has none there.
    std::error_code ec;
    // Linux's link to the running program. Where it can't be read, `ec` is set and this step is
    // skipped without an exception.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // A program at /opt/game/bin/huemunch gives /opt/game/share/huemunch; lexically_normal
        // removes "bin/.." from the text without looking at the disk.
        const fs::path installed = (exe.parent_path() / ".." / "share" / "huemunch").lexically_normal();
        if (isDirectory(installed)) return installed.string();
    }
    if (isDirectory(HUEMUNCH_BUILD_RESOURCES)) return HUEMUNCH_BUILD_RESOURCES;
    // The last resort is returned without a check, so the caller gets a path even when no such
    // folder exists.
    return HUEMUNCH_INSTALL_RESOURCES;
}
