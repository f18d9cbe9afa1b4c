#include "platform/CommandLine.h"

#include <filesystem>
#include <system_error>

#include "platform/Digits.h"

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

// Larger frames than this would ask for screenshots of gigabytes; no screen
// we run on comes near it.
constexpr int kMaxFrameSide = 16384;

bool isDirectory(const std::filesystem::path& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

const char* CommandLine::usage() {
    return "huemunch [options]\n"
           "  --frame WxH         the screen's size in pixels (default 960x640)\n"
           "  --resources DIR     folder holding sd/, hd1/, hd2/ and fonts/ (default: the build's, or the "
           "installed one)\n"
           "  --store FILE        the persistent store (default: in the user's data folder)\n"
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
           "  --help, --version\n";
}

std::string CommandLine::versionLine() { return std::string("huemunch ") + HUEMUNCH_VERSION; }

bool CommandLine::parseInt(std::string_view text, int& value) {
    return parseDigits(text, value, Sign::Allowed);
}

bool CommandLine::parseFrame(std::string_view text, engine::Size& frame) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return false;
    int w = 0, h = 0;
    if (!parseDigits(text.substr(0, x), w) || !parseDigits(text.substr(x + 1), h)) return false;
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) return false;
    frame = {static_cast<float>(w), static_cast<float>(h)};
    return true;
}

std::string CommandLine::frameText(engine::Size frame) {
    return std::to_string(static_cast<int>(frame.width)) + "x" +
           std::to_string(static_cast<int>(frame.height));
}

bool CommandLine::parse(int argc, const char* const* argv, Options& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Options that take a value read the next argument, whatever it
        // looks like: a file may well be called "-".
        auto value = [&](const char* what, std::string_view& out) {
            if (i + 1 >= argc) {
                error = "huemunch: " + std::string(arg) + " needs a value (" + what + ")";
                return false;
            }
            out = argv[++i];
            return true;
        };
        auto text = [&](const char* what, std::string& out) {
            std::string_view v;
            if (!value(what, v)) return false;
            if (v.empty()) {
                error = "huemunch: " + std::string(arg) + " needs a non-empty value (" + what + ")";
                return false;
            }
            out = std::string(v);
            return true;
        };
        auto integer = [&](std::optional<int>& out) {
            std::string_view v;
            if (!value("N", v)) return false;
            int n = 0;
            if (!parseInt(v, n)) {
                error = "huemunch: " + std::string(arg) + " wants an integer, not '" +
                        std::string(v) + "'";
                return false;
            }
            out = n;
            return true;
        };

        if (arg == "--frame") {
            std::string_view v;
            if (!value("WxH", v)) return false;
            if (!parseFrame(v, options.frame)) {
                error = "huemunch: --frame wants WxH with two positive integers up to " +
                        std::to_string(kMaxFrameSide) + ", not '" + std::string(v) + "'";
                return false;
            }
        } else if (arg == "--resources") {
            if (!text("DIR", options.resources)) return false;
        } else if (arg == "--store") {
            if (!text("FILE", options.store)) return false;
        } else if (arg == "--headless") {
            options.headless = true;
        } else if (arg == "--script") {
            if (!text("FILE", options.script)) return false;
        } else if (arg == "--snapshots") {
            if (!text("FILE", options.snapshots)) return false;
        } else if (arg == "--screenshots") {
            if (!text("DIR", options.screenshots)) return false;
        } else if (arg == "--scene") {
            if (!text("NAME", options.scene)) return false;
        } else if (arg == "--mode") {
            if (!integer(options.mode)) return false;
        } else if (arg == "--level") {
            if (!integer(options.level)) return false;
        } else if (arg == "--autoplay") {
            options.autoplay = true;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--record") {
            if (!text("FILE", options.record)) return false;
        } else if (arg == "--result") {
            if (!text("FILE", options.result)) return false;
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else {
            error = "huemunch: unknown option '" + std::string(arg) + "' (try --help)";
            return false;
        }
    }
    // Without a window and without a script nothing would ever end the run:
    // it would play unseen at full speed until killed.
    if (options.headless && options.script.empty() && !options.help && !options.version) {
        error = "huemunch: --headless needs --script FILE ('-' for standard input)";
        return false;
    }
    return true;
}

std::string CommandLine::resourceFolder(const std::string& given) {
    namespace fs = std::filesystem;
    if (!given.empty()) return given;
    // An installed game uses the pictures installed beside it, even on the
    // machine that built it; a game run from its build folder has none there.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path installed = (exe.parent_path() / ".." / "share" / "huemunch").lexically_normal();
        if (isDirectory(installed)) return installed.string();
    }
    if (isDirectory(HUEMUNCH_BUILD_RESOURCES)) return HUEMUNCH_BUILD_RESOURCES;
    return HUEMUNCH_INSTALL_RESOURCES;
}
