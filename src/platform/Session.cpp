#include "platform/Session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "app/GameApp.h"
#include "app/GameSounds.h"
#include "app/GameState.h"
#include "app/Leaderboard.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Process.h"
#include "engine/Resources.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "platform/CommandLine.h"
#include "platform/GameInput.h"
#include "platform/HttpClients.h"
#include "platform/LineSink.h"
#include "platform/Recorder.h"
#include "platform/ResultFile.h"
#include "platform/RulesId.h"
#include "platform/StartHeader.h"
#include "play/Autoplay.h"
#include "play/GameRandom.h"
#include "screens/MainMenuScene.h"
#include "screens/SceneRegistry.h"

namespace {

// The one application object: made on the first start and kept for the
// process, as the engine expects of it. Start-up opens the main menu.
GameApp& application() {
    static GameApp app{&MainMenuScene::createScene};
    return app;
}

// The input of the game being played, in memory from where its play field
// began, and the whole run's in the --record file when asked.
struct Recordings {
    MemorySink game;
    Recorder ofGame{game};
    bool recordingGame = false;
    int gamesBegun = 0;  // the game state's count when the game's recording began
    bool mute = false;   // the run's --mute, which a game's header carries on
    FileSink file;
    Recorder toFile{file};
};

Recordings& recordings() {
    static Recordings r;
    return r;
}

// Starts the recording of a game whose play field began since the last look:
// only that game's input is kept, from a header that starts its replay on
// that field as it began.
void beginGameRecording() {
    Recordings& r = recordings();
    const GameState* state = GameState::getInstance();
    if (state->getGamesBegun() == r.gamesBegun) return;
    r.gamesBegun = state->getGamesBegun();
    GameInput& input = GameInput::instance();
    if (!r.recordingGame) input.addObserver(r.ofGame);
    r.recordingGame = true;
    r.game.clear();
    r.ofGame.start(StartHeader::ofGame(state->getBeganField(), r.mute));
    if (Autoplay::instance().isEnabled()) r.ofGame.autoplay(true);
}

// A wrong --resources shows as missing pictures everywhere; say once why.
void checkResourceFolder(const std::string& root) {
    std::error_code ec;
    for (const char* folder : {"sd", "hd1", "hd2"})
        if (std::filesystem::is_directory(std::filesystem::path(root) / folder, ec)) return;
    engine::logLine("%s holds none of sd/, hd1/ and hd2/; pictures will be missing", root.c_str());
}

// The leaderboards' service: --scores, else HUEMUNCH_SCORES_URL; none, no
// leaderboards.
void connectScores(const Options& options) {
    std::string url = options.scores;
    if (url.empty()) {
        const char* given = std::getenv("HUEMUNCH_SCORES_URL");
        url = given ? given : "";
        if (!url.empty() && !CommandLine::isServiceUrl(url)) {
            engine::logLine("HUEMUNCH_SCORES_URL is no http:// or https:// URL; no leaderboards this run");
            url.clear();
        }
    }
    Leaderboard& board = Leaderboard::instance();
    if (url.empty()) {
        board.disconnect();
        return;
    }
    board.connect(url, makeHttpClient(), std::string(rulesId()));
    board.setRecordingSource([] { return gameRecording(); });
    // The Back key ends the process from inside a step, past every return.
    engine::setBeforeExit(&board, stopScores);
}

}  // namespace

bool startGame(const Options& options, const StoredValues* store) {
    GameApp::introduce();
    SceneRegistry::Factory firstScreen = nullptr;
    if (!options.scene.empty()) {
        firstScreen = SceneRegistry::find(options.scene);
        if (!firstScreen) {
            engine::logLine("unknown scene '%s'", options.scene.c_str());
            return false;
        }
    }

    const std::string root = CommandLine::resourceFolder(options.resources);
    checkResourceFolder(root);
    engine::Resources::instance().setRootDirectory(root);

    // A store that can't be opened falls back to memory and says so itself:
    // the game still plays, it only forgets.
    if (store) {
        engine::Store::instance().open(":memory:");
        for (const auto& [key, value] : *store) engine::Store::instance().setInteger(key, value);
    } else {
        engine::Store::instance().open(options.store.empty() ? engine::Store::defaultPath()
                                                             : options.store);
    }

    // Headless, sound is only logged for the snapshots; in a window a
    // machine without sound plays on silently.
    GameSounds::start(!options.headless, options.mute);
    // A replay (a recording with its store) is the service's own check of a
    // game: it never sends one.
    if (store)
        Leaderboard::instance().disconnect();
    else
        connectScores(options);

    // Headless there is no view yet, and start-up makes one of this size.
    engine::View::setDefaultScreenSize(options.frame);

    {
        const engine::View* view = engine::Director::instance().view();
        const engine::Size screen = view ? view->screenSize() : options.frame;
        Recordings& r = recordings();
        GameInput& input = GameInput::instance();
        input.removeObserver(r.ofGame);
        r.game.clear();
        r.recordingGame = false;
        r.gamesBegun = GameState::getInstance()->getGamesBegun();
        r.mute = options.mute;
        if (!options.record.empty()) {
            if (!r.file.open(options.record)) return false;
            r.toFile.start(options, screen);
            // A file that takes not even the header (a full disk) stops the
            // run before it starts, as one that can't be made does.
            if (r.file.lost()) return false;
            input.addObserver(r.toFile);
        }
    }

    if (!options.result.empty() && !ResultFile::instance().open(options.result)) return false;

    GameState* state = GameState::getInstance();
    if (options.mode) state->setMode(*options.mode);
    if (options.level) state->setLevel(*options.level);
    Autoplay::instance().setEnabled(options.autoplay);
    // A game's recording names where the candies' sequence stood when it
    // began; a run's starts it afresh, as a new process does.
    if (options.draws) GameRandom::jumpTo(*options.draws);

    // The frame inside a notch, as the game's recording found it: before
    // start-up, which picks the pictures by that frame as the recorded game
    // did, and lays out the first screen in it. Headless, start-up makes the
    // view; the window's is there already.
    engine::View::setDefaultSafeInsets(options.insets.value_or(engine::Insets{}));
    if (options.insets)
        if (engine::View* view = engine::Director::instance().view()) view->setSafeInsets(*options.insets);

    if (!application().didFinishLaunching()) {
        engine::logLine("start-up failed");
        return false;
    }

    if (firstScreen) {
        // Start-up has run the main menu; the asked screen takes its place
        // before the first step, so nothing of the menu is ever seen.
        auto scene = firstScreen();
        if (!scene) {
            engine::logLine("scene '%s' could not be built", options.scene.c_str());
            return false;
        }
        engine::Director::instance().runWithScene(std::move(scene));
    }
    beginGameRecording();
    return true;
}

void stepGame() {
    GameInput& input = GameInput::instance();
    input.beforeStep();
    Autoplay& autoplay = Autoplay::instance();
    if (autoplay.isEnabled()) autoplay.beforeStep();
    engine::Director::instance().step();
    input.stepped();
    // A game that finished in this step goes out with the step recorded.
    Leaderboard::instance().afterStep();
    // A field that came on screen in this step begins its game's recording,
    // which counts the steps after this one.
    beginGameRecording();
}

void pumpScores() {
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    Leaderboard::instance().pump(now, std::time(nullptr));
}

void stopScores() { Leaderboard::instance().disconnect(); }

const std::string& gameRecording() {
    Recordings& r = recordings();
    r.ofGame.flush();
    return r.game.text();
}

void finishRecording() {
    Recordings& r = recordings();
    GameInput::instance().removeObserver(r.toFile);
    if (!r.file.isOpen()) return;
    r.toFile.flush();
    r.file.close();
}

bool recordingLost() { return recordings().file.lost(); }
