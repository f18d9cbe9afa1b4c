#include "platform/HeadlessDriver.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/Application.h"
#include "engine/Director.h"
#include "engine/Renderer.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "platform/CommandLine.h"
#include "platform/Session.h"
#include "platform/Snapshot.h"
#include "play/Autoplay.h"

HeadlessDriver::HeadlessDriver(Options options) : options_(std::move(options)) {}

HeadlessDriver::~HeadlessDriver() {
    if (ownsSnapshots_ && snapshots_) std::fclose(snapshots_);
}

int HeadlessDriver::run() {
    // The script is read and checked in full before the game starts, so a
    // bad line costs nothing and leaves the store untouched.
    Script script;
    const bool scripted = !options_.script.empty();
    if (scripted) {
        script = Script::load(options_.script);
        if (!script.ok()) {
            for (const ScriptError& e : script.errors())
                std::fprintf(stderr, "%s\n", e.describe().c_str());
            return CommandLine::UsageError;
        }
    }

    // The standard streams are used as they are: opening /dev/stdout anew
    // would truncate a redirected file and interleave badly with the game's
    // own lines.
    if (options_.snapshots.empty() || options_.snapshots == "/dev/stderr") {
        snapshots_ = stderr;
    } else if (options_.snapshots == "/dev/stdout") {
        snapshots_ = stdout;
    } else {
        snapshots_ = std::fopen(options_.snapshots.c_str(), "w");
        if (!snapshots_) {
            std::fprintf(stderr, "huemunch: can't write snapshots to %s: %s\n",
                         options_.snapshots.c_str(), std::strerror(errno));
            return 1;
        }
        ownsSnapshots_ = true;
    }

    if (!startGame(options_)) return 1;

    auto& director = engine::Director::instance();
    if (scripted) {
        runCommands(script);
    } else {
        while (!director.isEnding()) stepGame();
    }
    std::fflush(snapshots_);
    return 0;
}

void HeadlessDriver::runCommands(const Script& script) {
    for (const ScriptCommand& command : script.commands()) execute(command);
    // Input is applied by the next step; a script that ends on input (most
    // often "key back") means it to happen, so the end gives it that step.
    if (inputPending_) stepGame();
}

void HeadlessDriver::execute(const ScriptCommand& command) {
    using Kind = ScriptCommand::Kind;
    auto& director = engine::Director::instance();
    auto touch = [&](engine::TouchPhase phase) {
        director.queueTouch(phase, command.touchId, {command.x, command.y});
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
        director.queueTouch(engine::TouchPhase::Began, 0, {command.x, command.y});
        stepGame();
        director.queueTouch(engine::TouchPhase::Ended, 0, {command.x, command.y});
        stepGame();
        inputPending_ = false;
        break;
    case Kind::Key:
        director.queueKey(command.keyCode);
        inputPending_ = true;
        break;
    case Kind::Background:
        if (auto* app = engine::Application::instance()) app->didEnterBackground();
        break;
    case Kind::Foreground:
        if (auto* app = engine::Application::instance()) app->willEnterForeground();
        break;
    case Kind::Snapshot: writeSnapshot(); break;
    case Kind::Screenshot: writeScreenshot(command.name); break;
    case Kind::Autoplay: Autoplay::instance().setEnabled(command.on); break;
    }
}

void HeadlessDriver::writeSnapshot() {
    const std::string line = Snapshot::capture();
    std::fputs(line.c_str(), snapshots_);
    std::fputc('\n', snapshots_);
    // A Back key may end the process at the next step: every line must be
    // out by then, and a reader on a pipe sees each one as it happens.
    std::fflush(snapshots_);
}

void HeadlessDriver::writeScreenshot(const std::string& name) {
    namespace fs = std::filesystem;
    auto& director = engine::Director::instance();
    engine::Scene* scene = director.runningScene();
    const engine::View* view = director.view();
    if (!scene || !view) {
        std::fprintf(stderr, "huemunch: screenshot %s: nothing on screen\n", name.c_str());
        return;
    }
    fs::path folder = options_.screenshots.empty() ? fs::path(".") : fs::path(options_.screenshots);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "huemunch: screenshot %s: can't make %s: %s\n", name.c_str(),
                     folder.c_str(), ec.message().c_str());
        return;
    }
    // renderToPng says itself on stderr why it couldn't.
    engine::Renderer::renderToPng(scene, *view, (folder / (name + ".png")).string());
}
