// Random scripts, as a careless or hostile player (or tool) might send them:
// touches with several fingers, points far outside the frame, every key, trips
// to the background and back in any order, waits, the built-in player, from
// every screen and with extreme modes and levels, most of them with a scores
// service that answers every request at random (good answers, errors, 429s,
// nonsense, cut-off bodies, silence). After every snapshot the game must
// still be sound:
//   - stored bests never fall;
//   - every position is finite and every percentage within 0 to 100;
//   - exactly one scene runs, with nothing left pending;
//   - the engine is paused exactly while a level-complete popup is up or the
//     game is in the background.
// And after every script the screen it left still answers a press: with
// every finger lifted and the game in front, a button in front shows itself
// pressed, or on a play field the monster takes the finger's colour.
// Under the address sanitizer, a memory fault ends the process; the script it
// was running is in fuzz-current-PID.txt in the working folder.
//
// Each script comes from a seed, so a failure names a command line and a
// script file that show it again. By default every screen gets a few scripts;
// HUEMUNCH_FUZZ_SECONDS=S runs random screens for S seconds instead, from the
// seed HUEMUNCH_FUZZ_SEED (tools/fuzz.sh runs one process per core).
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cctype>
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
#include <thread>
#include <typeinfo>
#include <vector>

#include "app/ColourTag.h"
#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "engine/Director.h"
#include "engine/ImageButton.h"
#include "engine/Menu.h"
#include "engine/Process.h"
#include "engine/ProgressBar.h"
#include "engine/Scene.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "platform/CommandLine.h"
#include "platform/GameInput.h"
#include "platform/HeadlessDriver.h"
#include "platform/Options.h"
#include "platform/Session.h"
#include "play/Autoplay.h"
#include "play/PlayField.h"
#include "play/PopupLayer.h"
#include "replay/Script.h"
#include "replay/StoredKeys.h"
#include "screens/SceneRegistry.h"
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

// A scores service on 127.0.0.1 that answers each request with one kind of
// answer picked at random: what the real one says, its errors and limits,
// and what no service should say. One connection at a time, each closed
// after its answer.
class ScoresStandIn {
public:
    explicit ScoresStandIn(std::uint64_t seed) : random_(seed) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(listen_, 16) != 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            ADD_FAILURE() << "the scores stand-in can't listen";
            return;
        }
        url_ = "http://127.0.0.1:" + std::to_string(ntohs(at.sin_port));
        thread_ = std::thread([this] { serve(); });
    }
    ~ScoresStandIn() {
        stopping_ = true;
        if (thread_.joinable()) thread_.join();
        if (listen_ >= 0) ::close(listen_);
    }
    const std::string& url() const { return url_; }
    std::uint64_t answered() const { return answered_; }

private:
    static std::string reply(int status, const std::string& body, const std::string& headers = "") {
        return "HTTP/1.1 " + std::to_string(status) + " Answer\r\nContent-Type: application/json\r\n" +
               "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n" + headers +
               "\r\n" + body;
    }
    static std::string board(int rows, const std::string& name, const std::string& score) {
        std::string entries;
        for (int i = 1; i <= rows; ++i)
            entries += std::string(i > 1 ? "," : "") + "{\"rank\": " + std::to_string(i) + ", \"name\": \"" + name +
                       "\", \"score\": " + score + ", \"at\": \"2027-01-04T10:00:00Z\"}";
        return "{\"mode\": 2, \"total\": " + std::to_string(rows) + ", \"entries\": [" + entries +
               "], \"you\": null}";
    }

    // The answer's bytes; "" to close without a word. `hold`: how long to
    // keep the client waiting first.
    std::string pick(int& holdMs) {
        holdMs = 0;
        const std::string game =
            "{\"game\": \"g\", \"mode\": 2, \"score\": 3, \"rank\": 1, \"name\": \"Brave Lemur\"}";
        switch (random_.below(26)) {
            case 0: return reply(201, game);
            case 1: return reply(200, game);
            case 2: return reply(200, board(3, "Brave Lemur", "12"));
            case 3: return reply(200, board(0, "", "0"));
            case 4: return reply(200, board(60, std::string(300, 'x'), "2147483647"));
            case 5: return reply(200, board(2, "\\u0000\\ud800 \\\" Lemur", "-5"));
            case 6: return reply(200, board(1, "Otter", "\"twelve\""));
            case 7: return reply(200, "{}");
            case 8: return reply(200, "not json at all");
            case 9: return reply(200, "{\"entries\": \"none\", \"total\": -3, \"you\": 7}");
            case 10: return reply(200, "[1, 2, {\"rank\": []}]");
            case 11: return reply(204, "");
            case 12: return reply(400, "{\"error\": \"bad game\"}");
            case 13: return reply(404, "{\"error\": \"no such thing\"}");
            case 14: return reply(409, "{\"error\": \"listed already\"}");
            case 15: return reply(422, "{\"error\": \"the replay scores otherwise\", \"reason\": \"score\"}");
            case 16: return reply(429, "{\"error\": \"slow down\"}", "Retry-After: " +
                                  std::string(random_.pick(std::vector<const char*>{"0", "1", "3", "99999999999", "-4", "soon"})) + "\r\n");
            case 17: return reply(500, "{\"error\": \"oops\"}");
            case 18: return reply(503, "{\"error\": \"busy\"}", "Retry-After: 2\r\n");
            case 19: return reply(301, "", "Location: http://127.0.0.1:1/elsewhere\r\n");
            case 20: return reply(200, "<html>a captive portal</html>", "X-Kind: html\r\n");
            case 21: {  // a body cut off by the connection closing
                const std::string whole = reply(200, board(5, "Heron", "9"));
                return whole.substr(0, whole.size() - 40);
            }
            case 22: return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n5\r\n{\"mod\r\n0\r\n\r\n";
            case 23: return "garbage that is no HTTP\r\n\r\n";
            case 24: holdMs = 20 + random_.below(80); return reply(201, game);
            default: return "";  // closed without an answer
        }
    }

    void serve() {
        while (!stopping_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // The request: headers, and a body of Content-Length bytes (a
            // finished game carries its recording); read and let go.
            std::string in;
            std::size_t wanted = std::string::npos;
            char buffer[16384];
            while (!stopping_ && in.size() < wanted) {
                pollfd q{fd, POLLIN, 0};
                if (::poll(&q, 1, 2000) <= 0) break;
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                in.append(buffer, static_cast<std::size_t>(n));
                const std::size_t end = in.find("\r\n\r\n");
                if (end != std::string::npos && wanted == std::string::npos) {
                    std::size_t length = 0;
                    std::string head = in.substr(0, end);
                    for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    if (const std::size_t at = head.find("content-length:"); at != std::string::npos)
                        length = std::strtoull(head.c_str() + at + 15, nullptr, 10);
                    wanted = end + 4 + length;
                }
            }
            int holdMs = 0;
            const std::string out = pick(holdMs);
            if (holdMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            for (std::size_t sent = 0; sent < out.size();) {
                const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            ::close(fd);
            ++answered_;
        }
    }

    Random random_;
    int listen_ = -1;
    std::string url_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> answered_{0};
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
const std::vector<const char*> kSentWaits{"0", "0.02", "0.05"};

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

Run makeRun(std::uint64_t seed, int screen, const std::string& shots, const std::string& scores) {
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
    if (r.chance(70)) o.scores = scores;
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
        } else if (c < 947) {
            s << "frames " << r.pick(kFrameCounts) << '\n';
        } else if (c < 950) {
            // Real time for the stand-in's answers to come in.
            s << "wait-sent " << r.pick(kSentWaits) << '\n';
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
    if (!o.scores.empty()) s << " --scores " << o.scores << " (the fuzzer's stand-in: any scores service)";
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

// After a script: every finger lifted, the built-in player stopped and the
// game in front, a press on the screen left must be taken. "" when it is.
std::string pressCheck() {
    using engine::TouchPhase;
    auto& director = engine::Director::instance();
    Autoplay::instance().setEnabled(false);
    GameInput::instance().foreground();
    for (int id : {0, 1, 2, 3, 9, 10, INT_MAX}) director.queueTouchInWindow(TouchPhase::Cancelled, id, {});
    stepGame();
    stepGame();
    engine::Scene* scene = director.runningScene();
    if (!scene) return "no running scene";
    // Timers and actions held still, so that nothing but the press changes
    // the screen (a falling candy could end the game under it); touches
    // still arrive.
    director.pause();

    // Buttons that a finger can reach, in drawing order: the last is asked first.
    std::vector<engine::ImageButton*> buttons;
    PlayField* field = nullptr;
    std::vector<engine::Node*> open{scene};
    while (!open.empty()) {
        engine::Node* n = open.front();
        open.erase(open.begin());
        if (!n->isVisible()) continue;
        if (auto* b = dynamic_cast<engine::ImageButton*>(n);
            b && b->isEnabled() && dynamic_cast<engine::Menu*>(b->parent()))
            buttons.push_back(b);
        if (auto* f = dynamic_cast<PlayField*>(n)) field = f;
        const auto children = n->children();
        open.insert(open.begin(), children.begin(), children.end());
    }
    constexpr int kFinger = 7;  // no script's
    if (!buttons.empty()) {
        engine::ImageButton* target = buttons.back();
        const engine::Vec2 at = target->worldPosition();
        director.queueTouchInWindow(TouchPhase::Began, kFinger, at);
        stepGame();
        // A screen that moved on by itself meanwhile (a game ending) answers
        // for nothing; its nodes are gone.
        if (director.runningScene() != scene) return "";
        bool taken = false;
        for (engine::ImageButton* b : buttons) taken = taken || b->isSelected();
        director.queueTouchInWindow(TouchPhase::Cancelled, kFinger, at);
        stepGame();
        if (!taken)
            return "no button takes a press: " + target->normalPicture() + " pressed at (" +
                   std::to_string(at.x) + ", " + std::to_string(at.y) + ") stays up";
        return "";
    }
    if (field && field->monster) {
        const engine::Vec2 o = director.visibleOrigin();
        const engine::Size v = director.visibleSize();
        const engine::Vec2 at{o.x + v.width * 0.25f, o.y + v.height * 0.5f};
        director.queueTouchInWindow(TouchPhase::Began, kFinger, at);
        stepGame();
        if (director.runningScene() != scene) return "";
        const int held = field->monster->tag();
        director.queueTouchInWindow(TouchPhase::Ended, kFinger, at);
        stepGame();
        if (held != ColourTag::Purple) return "the play field takes no finger: the monster stays " + std::to_string(held);
    }
    return "";
}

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
        // Before the stand-in goes: nothing may still be asking it.
        Leaderboard::instance().disconnect();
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
        Run run = makeRun(seed, screen, folder_, scores_.url());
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
        // A start the game refuses (the three-colour instructions with no
        // three-colour mode) ends with status 2 before anything runs.
        std::string refused;
        const int expected = CommandLine::checkStart(run.options, refused) ? 0 : CommandLine::UsageError;
        try {
            const QuietStdout quiet;
            HeadlessDriver driver(run.options);
            const int status = driver.run(script, after);
            if (status != expected)
                failure = "the run ended with status " + std::to_string(status) + ", not " + std::to_string(expected);
            else if (status == 0)
                failure = pressCheck();
            if (!failure.empty()) line = -1;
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
        ADD_FAILURE() << "seed " << seed << (line < 0 ? std::string(", after the script")
                                                    : ", after script line " + std::to_string(line))
                      << ": " << failure
                      << "\n  again with: " << commandLine(run, file) << "\n--- " << file
                      << ":\n"
                      << run.script;
        return false;
    }

    std::uint64_t steps() const { return steps_; }
    std::uint64_t scripts() const { return scripts_; }
    std::uint64_t scoresAnswered() const { return scores_.answered(); }

private:
    static void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::trunc) << text;
    }

    ScoresStandIn scores_{0x5c07e5};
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
    std::fprintf(stderr, "fuzz: %llu scripts, %llu steps in %.1f s, next seed %llu, %llu scores answers\n",
                 static_cast<unsigned long long>(fuzzer.scripts()),
                 static_cast<unsigned long long>(fuzzer.steps()), elapsed(),
                 static_cast<unsigned long long>(seed),
                 static_cast<unsigned long long>(fuzzer.scoresAnswered()));
}
