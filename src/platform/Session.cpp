#include "platform/Session.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/GameApp.h"
#include "app/GameSounds.h"
#include "app/GameState.h"
#include "engine/Log.h"
#include "platform/SceneRegistry.h"
#include "engine/Director.h"
#include "engine/Resources.h"
#include "engine/Store.h"
#include "engine/View.h"
#include "platform/CommandLine.h"
#include "platform/Recorder.h"
#include "platform/RunResult.h"
#include "play/Autoplay.h"

namespace {

// The one application object: made on the first start and kept for the
// process, as the engine expects of it.
GameApp& application() {
    static GameApp app;
    return app;
}

// A wrong --resources shows as missing pictures everywhere; say once why.
void checkResourceFolder(const std::string& root) {
    std::error_code ec;
    for (const char* folder : {"sd", "hd1", "hd2"})
        if (std::filesystem::is_directory(std::filesystem::path(root) / folder, ec)) return;
    engine::logLine("%s holds none of sd/, hd1/ and hd2/; pictures will be missing", root.c_str());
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

    // Headless there is no view yet, and start-up makes one of this size.
    engine::View::setDefaultScreenSize(options.frame);

    if (!options.record.empty()) {
        const engine::View* view = engine::Director::instance().view();
        if (!Recorder::instance().open(options.record, options,
                                       view ? view->screenSize() : options.frame))
            return false;
    }

    if (!options.result.empty() && !RunResult::instance().open(options.result)) return false;

    GameState* state = GameState::getInstance();
    if (options.mode) state->setMode(*options.mode);
    if (options.level) state->setLevel(*options.level);
    Autoplay::instance().setEnabled(options.autoplay);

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
    return true;
}

void stepGame() {
    Autoplay& autoplay = Autoplay::instance();
    if (autoplay.isEnabled()) autoplay.beforeStep();
    engine::Director::instance().step();
    Recorder::instance().stepped();
}
