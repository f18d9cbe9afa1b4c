// Random scripts, as a careless or hostile player (or tool) might send them:
// touches with several fingers, points far outside the frame, every key, trips
// to the background and back in any order, waits, the built-in player, from
// every screen and with extreme modes and levels. After every snapshot the
// game must still be sound:
//   - stored bests never fall;
//   - every position is finite and every percentage within 0 to 100;
//   - exactly one scene runs, with nothing left pending;
//   - the engine is paused exactly while a level-complete popup is up or the
//     game is in the background.
// Under the address sanitizer, a memory fault ends the process; the script it
// was running is in fuzz-current-PID.txt in the working folder.
//
// Each script comes from a seed, so a failure names a command line and a
// script file that show it again. By default every screen gets a few scripts;
// HUEMUNCH_FUZZ_SECONDS=S runs random screens for S seconds instead, from the
// seed HUEMUNCH_FUZZ_SEED (tools/fuzz.sh runs one process per core).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/GameState.h"
#include "platform/SceneRegistry.h"
#include "app/StoredKeys.h"
#include "engine/Director.h"
#include "engine/Process.h"
#include "engine/ProgressBar.h"
#include "engine/Scene.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "platform/HeadlessDriver.h"
#include "platform/Options.h"
#include "replay/Script.h"
#include "play/Autoplay.h"
#include "play/PopupLayer.h"
#include "support/CaseName.h"

namespace {

namespace fs = std::filesystem;

// splitmix64: small, fast, and the same on every machine.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<std::size_t>(below(static_cast<int>(from.size())))];
    }

private:
    std::uint64_t state_;
};

struct Run {
    std::uint64_t seed = 0;
    Options options;
    std::string script;
};

const std::vector<engine::Size> kFrames{{960, 640}, {720, 1280}, {1280, 720}, {320, 480},
                                        {480, 320}, {2048, 1536}, {1, 1},     {1025, 16}};
const std::vector<int> kExtremes{0, -1, 4, 21, 7, INT_MIN, INT_MAX, INT_MIN + 1, INT_MAX - 1};
const std::vector<const char*> kKeys{"menu", "enter", "up", "down", "left", "right", "center", "play"};
const std::vector<const char*> kWaits{"0", "0.01", "0.1", "0.5", "1", "2.5", "4", "10", "30"};
const std::vector<const char*> kFrameCounts{"0", "1", "2", "3", "7", "60", "240", "1200"};

// A coordinate in frame pixels: mostly on the frame, sometimes just off it,
// sometimes very far off.
std::string coordinate(Random& r, float extent) {
    const int kind = r.below(100);
    double v;
    if (kind < 80) {
        v = r.below(static_cast<int>(extent) + 1);
    } else if (kind < 90) {
        v = -1 - r.below(200);
    } else if (kind < 96) {
        v = extent + r.below(500);
    } else {
        v = r.chance(50) ? 999999999 : -999999999;  // the most a script takes is 1e9
    }
    std::ostringstream s;
    s << static_cast<long long>(v);
    if (r.chance(10)) s << ".5";
    return s.str();
}

std::string touchId(Random& r) {
    const int kind = r.below(100);
    if (kind < 85) return std::to_string(r.below(4));
    if (kind < 95) return std::to_string(9 + r.below(2));  // the built-in player's own
    return "2147483647";
}

Run makeRun(std::uint64_t seed, int screen, const std::string& shots) {
    Random r(seed);
    Run run;
    run.seed = seed;
    Options& o = run.options;
    o.headless = true;
    o.frame = r.pick(kFrames);
    const auto names = SceneRegistry::names();
    if (screen < 0) screen = r.below(static_cast<int>(names.size()) + 1) - 1;
    if (screen >= 0) o.scene = std::string(names[static_cast<std::size_t>(screen)]);
    if (r.chance(60)) o.mode = r.chance(60) ? 1 + r.below(3) : r.pick(kExtremes);
    if (r.chance(60)) o.level = r.chance(60) ? 1 + r.below(20) : r.pick(kExtremes);
    o.autoplay = r.chance(50);
    o.snapshots = "/dev/null";
    o.screenshots = shots;

    const float w = o.frame.width, h = o.frame.height;
    // Pictures of the biggest frames cost more than they find.
    const bool shotsAllowed = w * h <= 1280 * 1280;
    std::ostringstream s;
    const int commands = 20 + r.below(100);
    for (int i = 0; i < commands; ++i) {
        const int c = r.below(1000);
        if (c < 200) {
            s << "snapshot\n";
        } else if (c < 320) {
            s << "tap " << coordinate(r, w) << ' ' << coordinate(r, h) << '\n';
        } else if (c < 520) {
            static const char* const phases[] = {"down", "move", "up", "cancel"};
            s << phases[r.below(4)] << ' ' << touchId(r) << ' ' << coordinate(r, w) << ' '
              << coordinate(r, h) << '\n';
        } else if (c < 570) {
            s << "key " << r.pick(kKeys) << '\n';
        } else if (c < 572) {
            s << "key " << (r.chance(50) ? "back" : "backspace") << '\n';
        } else if (c < 612) {
            s << "background\n";
        } else if (c < 652) {
            s << "foreground\n";
        } else if (c < 830) {
            s << "wait " << r.pick(kWaits) << '\n';
        } else if (c < 950) {
            s << "frames " << r.pick(kFrameCounts) << '\n';
        } else if (c < 995) {
            s << "autoplay " << (r.chance(60) ? "on" : "off") << '\n';
        } else if (shotsAllowed) {
            s << "screenshot fuzz-" << seed << '\n';
        }
    }
    s << "snapshot\n";
    run.script = s.str();
    return run;
}

std::string commandLine(const Run& run, const std::string& scriptFile) {
    const Options& o = run.options;
    std::ostringstream s;
    s << "huemunch --headless --frame " << o.frame.width << 'x' << o.frame.height
      << " --store STORE --snapshots /dev/stdout";
    if (!o.scene.empty()) s << " --scene " << o.scene;
    if (o.mode) s << " --mode " << *o.mode;
    if (o.level) s << " --level " << *o.level;
    if (o.autoplay) s << " --autoplay";
    s << " --script " << scriptFile;
    return s.str();
}

bool finite(engine::Vec2 v) { return std::isfinite(v.x) && std::isfinite(v.y); }

std::string describe(const engine::Node& n) {
    std::ostringstream s;
    s << typeid(n).name() << " at (" << n.position().x << ", " << n.position().y << ")";
    return s.str();
}

const char* const kStoredKeys[] = {StoredKeys::HighScore, StoredKeys::ClassicHighScore,
                                   StoredKeys::CasualHighScore, StoredKeys::LevelExplored};

// What must hold after every snapshot. Empty when sound.
class Checker {
public:
    std::string check(bool inBackground) {
        auto& director = engine::Director::instance();
        engine::Scene* scene = director.runningScene();
        if (!scene) return "no running scene";
        if (!scene->isRunning()) return "the running scene is not running";
        if (director.hasPendingScene()) return "a scene replacement is left pending between steps";

        bool popup = false;
        std::vector<engine::Node*> open = scene->children();
        while (!open.empty()) {
            engine::Node* n = open.back();
            open.pop_back();
            if (dynamic_cast<engine::Scene*>(n)) return "a second scene inside the running one";
            if (!finite(n->position()) || !finite(n->worldPosition()))
                return "a position that is not finite: " + describe(*n);
            if (auto* bar = dynamic_cast<engine::ProgressBar*>(n)) {
                const float p = bar->percentage();
                if (!(p >= 0 && p <= 100)) return "a percentage out of 0 to 100: " + std::to_string(p);
            }
            if (dynamic_cast<PopupLayer*>(n) && n->isRunning()) popup = true;
            const auto children = n->children();
            open.insert(open.end(), children.begin(), children.end());
        }

        const bool shouldPause = popup || inBackground;
        if (director.isPaused() != shouldPause) {
            std::string why = director.isPaused() ? "paused" : "running";
            why += popup ? " with a popup up" : " without a popup";
            why += inBackground ? ", in the background" : ", in the foreground";
            return why;
        }

        for (const char* key : kStoredKeys) {
            const int now = engine::Store::instance().getInteger(key);
            auto [it, fresh] = best_.try_emplace(key, now);
            if (!fresh && now < it->second)
                return std::string("stored ") + key + " fell from " + std::to_string(it->second) +
                       " to " + std::to_string(now);
            if (now > it->second) it->second = now;
        }
        return "";
    }

private:
    std::map<std::string, int> best_;  // across every script of the process
};

struct Stop {};

// The game's own lines on standard output would drown the test's.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = ::dup(1);
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, 1);
            ::close(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            ::dup2(saved_, 1);
            ::close(saved_);
        }
    }

private:
    int saved_ = -1;
};

class Fuzzer {
public:
    Fuzzer() {
        char pattern[] = "/tmp/huemunch-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        folder_ = made ? made : "/tmp";
        store_ = (fs::path(folder_) / "store.sqlite3").string();
        current_ = "fuzz-current-" + std::to_string(::getpid()) + ".txt";
    }
    ~Fuzzer() {
        engine::Director::instance().reset();
        engine::Store::instance().close();
        engine::setExitHook(nullptr);
        Autoplay::instance().setEnabled(false);
        std::error_code ec;
        fs::remove_all(folder_, ec);
        if (!failed_) fs::remove(current_, ec);
    }

    // Plays one script; false (with the failure added) when something broke.
    bool play(std::uint64_t seed, int screen) {
        Run run = makeRun(seed, screen, folder_);
        run.options.store = store_;
        writeFile(current_, "# " + commandLine(run, current_) + "\n" + run.script);

        const Script script = Script::parse(run.script);
        if (!script.ok()) {
            ADD_FAILURE() << "seed " << seed << ": the fuzzer wrote a bad script: "
                          << script.errors().front().describe();
            return false;
        }

        auto& director = engine::Director::instance();
        director.reset();
        director.setView(nullptr);  // start-up makes one of this run's frame
        GameState::getInstance()->reset();
        Autoplay::instance().setEnabled(false);
        engine::setExitHook([](int) {});

        bool inBackground = false;
        std::string failure;
        int line = 0;
        auto after = [&](const ScriptCommand& command) {
            line = command.line;
            if (command.kind == ScriptCommand::Kind::Background) inBackground = true;
            if (command.kind == ScriptCommand::Kind::Foreground) inBackground = false;
            if (command.kind != ScriptCommand::Kind::Snapshot) return;
            failure = checker_.check(inBackground);
            if (!failure.empty()) throw Stop{};
        };
        try {
            const QuietStdout quiet;
            HeadlessDriver driver(run.options);
            const int status = driver.run(script, after);
            if (status != 0) failure = "the run ended with status " + std::to_string(status);
        } catch (const engine::ProcessExit&) {
            // Back or Backspace ended the game, as it should.
        } catch (const Stop&) {
        }
        steps_ += director.stepCount();
        ++scripts_;
        if (failure.empty()) return true;
        failed_ = true;

        const std::string file = "fuzz-failure-" + std::to_string(seed) + ".txt";
        writeFile(file, run.script);
        ADD_FAILURE() << "seed " << seed << ", after script line " << line << ": " << failure
                      << "\n  again with: " << commandLine(run, file) << "\n--- " << file
                      << ":\n"
                      << run.script;
        return false;
    }

    std::uint64_t steps() const { return steps_; }
    std::uint64_t scripts() const { return scripts_; }

private:
    static void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::trunc) << text;
    }

    std::string folder_;
    std::string store_;
    std::string current_;  // the script being played, should it never return
    bool failed_ = false;
    Checker checker_;
    std::uint64_t steps_ = 0;
    std::uint64_t scripts_ = 0;
};

std::uint64_t environmentNumber(const char* name, std::uint64_t fallback) {
    const char* v = std::getenv(name);
    if (!v || !*v) return fallback;
    return std::strtoull(v, nullptr, 10);
}

constexpr int kScriptsPerScreen = 40;

}  // namespace

class FuzzFromScreen : public ::testing::TestWithParam<int> {};

TEST_P(FuzzFromScreen, RandomScriptsLeaveTheGameSound) {
    Fuzzer fuzzer;
    const std::uint64_t base = 1000003ull * static_cast<std::uint64_t>(GetParam() + 1);
    for (int i = 0; i < kScriptsPerScreen; ++i)
        if (!fuzzer.play(base + static_cast<std::uint64_t>(i), GetParam())) break;
}

INSTANTIATE_TEST_SUITE_P(EveryScreen, FuzzFromScreen,
                         ::testing::Range(0, static_cast<int>(SceneRegistry::names().size())),
                         testing_support::CaseNames{
                             [](int screen) { return std::string(SceneRegistry::names()[screen]); }});

// Any screen, with extreme start values as often as the others; for as long
// as HUEMUNCH_FUZZ_SECONDS says, or a few scripts.
TEST(FuzzTest, AnyScreen) {
    const std::uint64_t seconds = environmentNumber("HUEMUNCH_FUZZ_SECONDS", 0);
    std::uint64_t seed = environmentNumber("HUEMUNCH_FUZZ_SEED", 1);
    Fuzzer fuzzer;
    const auto start = std::chrono::steady_clock::now();
    const auto elapsed = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (seconds == 0) {
        for (int i = 0; i < kScriptsPerScreen; ++i)
            if (!fuzzer.play(seed++, -1)) break;
    } else {
        while (elapsed() < static_cast<double>(seconds))
            if (!fuzzer.play(seed++, -1)) break;
    }
    std::fprintf(stderr, "fuzz: %llu scripts, %llu steps in %.1f s, next seed %llu\n",
                 static_cast<unsigned long long>(fuzzer.scripts()),
                 static_cast<unsigned long long>(fuzzer.steps()), elapsed(),
                 static_cast<unsigned long long>(seed));
}
