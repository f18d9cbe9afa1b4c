#include "platform/GameMain.h"

#include <csignal>
#include <cstdio>
#include <string>

#include "app/GameApp.h"
#include "engine/Log.h"
#include "platform/CommandLine.h"
#include "platform/HeadlessDriver.h"
#include "platform/Options.h"
#include "platform/ResultFile.h"
#include "platform/RulesId.h"
#include "platform/RunFiles.h"
#include "platform/Session.h"
#include "screens/SceneRegistry.h"
#ifdef __EMSCRIPTEN__
#include "platform/web/BrowserRunner.h"
#else
#include "platform/native/ReplayWorker.h"
#include "platform/native/WindowRunner.h"
#endif

int huemunchMain(int argc, char** argv) {
    GameApp::introduce();
    Options options;
    std::string error;
    if (!CommandLine::parse(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return CommandLine::UsageError;
    }
    if (options.help) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    if (options.version) {
        // The second line is what a scores service compares before replaying.
        std::printf("%s\nrules %s\n", CommandLine::versionLine().c_str(),
                    std::string(rulesId()).c_str());
        return 0;
    }
    if (options.listScenes) {
        for (auto name : SceneRegistry::names()) std::printf("%.*s\n", static_cast<int>(name.size()), name.data());
        return 0;
    }
#ifndef __EMSCRIPTEN__
    // Before anything of the game runs: each replay forks from here.
    if (options.replayWorker) return runReplayWorker(options, argv[0]);
#endif
    // A misspelt screen is a mistake on the command line, whatever the front
    // end: say so before anything starts.
    if (!options.scene.empty() && !SceneRegistry::find(options.scene)) {
        engine::logLine("%s", SceneRegistry::unknown(options.scene).c_str());
        return CommandLine::UsageError;
    }
    // The start options must make a screen that can be played (headless, a
    // recording's header may still set them: the driver looks after it),
    // and no output may write over the store or the script.
    if (!options.headless && !CommandLine::checkStart(options, error)) {
        std::fprintf(stderr, "huemunch: %s\n", error.c_str());
        return CommandLine::UsageError;
    }
    if (!RunFiles::check(options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return CommandLine::UsageError;
    }
#ifndef __EMSCRIPTEN__
    // A file that reaches `ulimit -f` (the store, a recording, snapshots)
    // fails its write, which is said where it happens and ends the run with
    // status 1, instead of the signal ending the process without a word.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef __EMSCRIPTEN__
    // In a page main() only starts the game; the page's frames run it.
    if (!options.headless) {
        const int status = runInBrowser(options);
        return status < 0 ? 0 : status;
    }
#ifdef HUEMUNCH_PAGE
    // The page's own build leaves the headless driver (scripts, screenshots
    // and their PNG writer) out: its bytes come before the first frame.
    engine::logLine("the page runs no --headless game; huemunch-node.js does");
    int status = CommandLine::UsageError;
#else
    int status = HeadlessDriver(options).run();
#endif
#else
    int status = options.headless ? HeadlessDriver(options).run() : runWindowed(options);
#endif
    // The run's end when it returns; the Back key's ends in exitProcess.
    stopScores();
    if (!ResultFile::instance().finish() && status == 0) status = 1;
    if (recordingLost() && status == 0) status = 1;
    return status;
}
