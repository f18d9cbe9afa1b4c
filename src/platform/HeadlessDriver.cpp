#include "platform/HeadlessDriver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Process.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "app/GameSounds.h"
#include "app/Leaderboard.h"
#include "platform/CommandLine.h"
#include "platform/GameInput.h"
#include "platform/RunFiles.h"
#include "platform/StartHeader.h"
#include "platform/ScriptStream.h"
#include "platform/Session.h"
#include "platform/Snapshot.h"
#include "play/Autoplay.h"

HeadlessDriver::HeadlessDriver(Options options) : options_(std::move(options)) {}

HeadlessDriver::~HeadlessDriver() {
    if (ownsSnapshots_ && snapshots_) std::fclose(snapshots_);
}

int HeadlessDriver::run() {
    // Unseen and without a script, nothing would end the run.
    if (options_.script.empty()) {
        engine::logLine("--headless needs --script FILE ('-' for standard input)");
        return CommandLine::UsageError;
    }
    // A file is read and checked in full before the game starts, so a bad
    // line costs nothing and leaves the store untouched. A pipe, a FIFO or a
    // terminal may never end: it is run as it arrives, a line at a time.
    const bool standardInput = options_.script == "-";
    // Opened without waiting: a FIFO with no writer would hold the open
    // itself, unseen.
    const int fd = standardInput ? 0 : ::open(options_.script.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        if (S_ISFIFO(st.st_mode) && !standardInput) {
            RunFiles::awaitWriter(fd, options_.script);
        } else if (!standardInput) {
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        }
        ScriptStream stream(fd, options_.script);
        const int status = play([&](ScriptCommand& command, ScriptError& error) {
            return stream.next(command, error);
        });
        if (!standardInput) ::close(fd);
        return status;
    }
    if (fd > 0) ::close(fd);
    // Script::load says why a file can't be read.
    const Script script = Script::load(options_.script);
    if (!script.ok()) {
        for (const ScriptError& e : script.errors()) std::fprintf(stderr, "%s\n", e.describe().c_str());
        return CommandLine::UsageError;
    }
    // A file is refused whole before anything runs.
    for (const ScriptCommand& command : script.commands()) {
        if (const std::string line = overwritingScreenshot(command); !line.empty()) {
            std::fprintf(stderr, "%s\n", ScriptError{command.line, line}.describe().c_str());
            return CommandLine::UsageError;
        }
    }
    return run(script);
}

int HeadlessDriver::run(const Script& script, const AfterCommand& after) {
    std::size_t next = 0;
    return play(
        [&](ScriptCommand& command, ScriptError&) {
            if (next == script.commands().size()) return ScriptStream::Result::Nothing;
            command = script.commands()[next++];
            return ScriptStream::Result::Command;
        },
        after);
}

int HeadlessDriver::play(const NextCommand& next, const AfterCommand& after) {
    using Result = ScriptStream::Result;
    ScriptCommand command;
    ScriptError error;
    Result got = next(command, error);
    // The header sets up the run; a bad line up to the first other command
    // still costs nothing.
    std::optional<StoredValues> store;
    int headerLine = 0;  // the last header line: a start it makes unplayable is told there
    for (; got == Result::Command && command.isHeader(); got = next(command, error)) {
        if (!takeHeader(command, store)) return CommandLine::UsageError;
        headerLine = command.line;
    }
    if (got == Result::Error) {
        std::fprintf(stderr, "%s\n", error.describe().c_str());
        return CommandLine::UsageError;
    }
    if (std::string why; !CommandLine::checkStart(options_, why)) {
        if (headerLine > 0)
            std::fprintf(stderr, "%s\n", ScriptError{headerLine, why}.describe().c_str());
        else
            std::fprintf(stderr, "huemunch: %s\n", why.c_str());
        return CommandLine::UsageError;
    }

    // The standard streams are used as they are: opening /dev/stdout anew
    // would truncate a redirected file and interleave badly with the game's
    // own lines.
    if (options_.snapshots.empty() || options_.snapshots == "/dev/stderr") {
        snapshots_ = stderr;
    } else if (options_.snapshots == "/dev/stdout") {
        snapshots_ = stdout;
    } else {
        snapshots_ = RunFiles::openForWriting(options_.snapshots, "--snapshots");
        if (!snapshots_) {
            engine::logLine("can't write snapshots to %s: %s",
                            options_.snapshots.c_str(), std::strerror(errno));
            return 1;
        }
        ownsSnapshots_ = true;
    }

    if (!startGame(options_, store ? &*store : nullptr)) return 1;

    for (; got == Result::Command; got = next(command, error)) {
        // A screenshot that would write over the store or the script is a
        // bad line: the run stops there, as at any bad line of a stream.
        if (const std::string line = overwritingScreenshot(command); !line.empty()) {
            got = Result::Error;
            error = {command.line, line};
            break;
        }
        execute(command);
        pumpScores();
        if (after) after(command);
    }
    // A bad line in a stream stops the run where it stands.
    const bool badLine = got == Result::Error;
    if (badLine) {
        std::fprintf(stderr, "%s\n", error.describe().c_str());
    } else if (inputPending_) {
        // Input is applied by the next step; a script that ends on input
        // (most often "key back") means it to happen.
        stepGame();
    }
    finishRecording();
    if (ownsSnapshots_) {
        const bool closed = std::fclose(snapshots_) == 0;
        snapshots_ = nullptr;
        ownsSnapshots_ = false;
        if (!closed) snapshotFailed(std::strerror(errno));
    } else if (std::fflush(snapshots_) != 0) {
        snapshotFailed(std::strerror(errno));
    }
    if (badLine) return CommandLine::UsageError;
    return outputLost_ ? 1 : 0;
}

// Said once: the same file fails the same way every time. The run goes on,
// and its status tells that what it wrote is incomplete.
void HeadlessDriver::snapshotFailed(const char* why) {
    lostOutput();
    if (snapshotFailureSaid_) return;
    snapshotFailureSaid_ = true;
    const std::string where = options_.snapshots.empty() ? "/dev/stderr" : options_.snapshots;
    engine::logLine("can't write snapshots to %s: %s", where.c_str(), why);
}

// A Back key ends the process from inside the game; it too must tell.
void HeadlessDriver::lostOutput() {
    outputLost_ = true;
    engine::raiseExitStatus(1);
}

bool HeadlessDriver::takeHeader(const ScriptCommand& command, std::optional<StoredValues>& store) {
    ScriptError error;
    if (StartHeader::apply(command, options_, store, error)) return true;
    std::fprintf(stderr, "%s\n", error.describe().c_str());
    return false;
}

void HeadlessDriver::runCommands(const Script& script, const AfterCommand& after) {
    for (const ScriptCommand& command : script.commands()) {
        execute(command);
        pumpScores();
        if (after) after(command);
    }
    // Input is applied by the next step; a script that ends on input (most
    // often "key back") means it to happen, so the end gives it that step.
    if (inputPending_) stepGame();
}

void HeadlessDriver::execute(const ScriptCommand& command) {
    using Kind = ScriptCommand::Kind;
    GameInput& input = GameInput::instance();
    auto touch = [&](engine::TouchPhase phase) {
        input.touch(phase, command.touchId, {command.x, command.y});
        inputPending_ = true;
    };
    switch (command.kind) {
    case Kind::Steps:
        for (std::uint64_t i = 0; i < command.steps; ++i) stepGame();
        if (command.steps > 0) inputPending_ = false;
        break;
    case Kind::Down: touch(engine::TouchPhase::Began); break;
    case Kind::Move: touch(engine::TouchPhase::Moved); break;
    case Kind::Up: touch(engine::TouchPhase::Ended); break;
    case Kind::Cancel: touch(engine::TouchPhase::Cancelled); break;
    case Kind::Tap:
        input.touch(engine::TouchPhase::Began, 0, {command.x, command.y});
        stepGame();
        input.touch(engine::TouchPhase::Ended, 0, {command.x, command.y});
        stepGame();
        inputPending_ = false;
        break;
    case Kind::Key:
        input.key(command.keyCode);
        inputPending_ = true;
        break;
    case Kind::Background: input.background(); break;
    case Kind::Foreground: input.foreground(); break;
    case Kind::Snapshot: writeSnapshot(); break;
    case Kind::Screenshot: writeScreenshot(command.name); break;
    case Kind::Autoplay: input.autoplay(command.on); break;
    case Kind::Sound: input.sound(command.on); break;
    case Kind::Resize: input.resize({command.width, command.height}); break;
    case Kind::WaitSent: waitSent(command.seconds); break;
    case Kind::Rules:
    case Kind::Frame:
    case Kind::Scene:
    case Kind::Mode:
    case Kind::Level:
    case Kind::Mute:
    case Kind::SafeArea:
        GameInput::instance().safeInsets(
            {command.insets[0], command.insets[1], command.insets[2], command.insets[3]});
        break;
    case Kind::Store:
    case Kind::Insets:
    case Kind::Draws:
        break;  // taken before the game started
    }
}

void HeadlessDriver::waitSent(double seconds) {
    using Clock = std::chrono::steady_clock;
    Leaderboard& board = Leaderboard::instance();
    const Leaderboard::Mark mark = board.mark();
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    pumpScores();
    while (!board.settledSince(mark) && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pumpScores();
    }
}

void HeadlessDriver::writeSnapshot() {
    if (!snapshots_) return;
    const std::string line = Snapshot::capture();
    errno = 0;
    const bool put = std::fputs(line.c_str(), snapshots_) >= 0 && std::fputc('\n', snapshots_) != EOF;
    // A Back key may end the process at the next step: every line must be
    // out by then, and a reader on a pipe sees each one as it happens.
    const bool flushed = std::fflush(snapshots_) == 0;
    if (!put || !flushed) {
        snapshotFailed(errno ? std::strerror(errno) : "write error");
        std::clearerr(snapshots_);
    }
}

std::filesystem::path HeadlessDriver::screenshotPath(const std::string& name) const {
    namespace fs = std::filesystem;
    const fs::path folder = options_.screenshots.empty() ? fs::path(".") : fs::path(options_.screenshots);
    return folder / (name + ".png");
}

std::string HeadlessDriver::overwritingScreenshot(const ScriptCommand& command) const {
    if (command.kind != ScriptCommand::Kind::Screenshot) return "";
    const std::string what = RunFiles::overwrites(options_, screenshotPath(command.name).string());
    if (what.empty()) return "";
    return "screenshot " + command.name + " would write over " + what;
}

void HeadlessDriver::writeScreenshot(const std::string& name) {
    namespace fs = std::filesystem;
    auto& director = engine::Director::instance();
    engine::Scene* scene = director.runningScene();
    const engine::View* view = director.view();
    if (!scene || !view) {
        engine::logLine("screenshot %s: nothing on screen", name.c_str());
        lostOutput();
        return;
    }
    const fs::path file = screenshotPath(name);
    const fs::path folder = file.parent_path();
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        engine::logLine("screenshot %s: can't make %s: %s", name.c_str(),
                        folder.c_str(), ec.message().c_str());
        lostOutput();
        return;
    }
    // renderToPng says itself on stderr, naming the file, why it couldn't.
    if (!engine::Renderer::renderToPng(scene, *view, file.string())) lostOutput();
}
