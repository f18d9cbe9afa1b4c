#include "platform/GameMain.h"

#include <cstdio>
#include <string>

#include "app/GameApp.h"
#include "engine/Log.h"
#include "platform/CommandLine.h"
#include "platform/FrontEnd.h"
#include "platform/Options.h"
#include "platform/ResultFile.h"
#include "platform/RulesId.h"
#include "platform/RunFiles.h"
#include "platform/Session.h"
#include "screens/SceneRegistry.h"

int huemunchMain(int argc, char** argv) {
    GameApp::introduce();
    Options options;
    std::string error;
    if (!CommandLine::parse(argc, argv, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return CommandLine::UsageError;
    }
    if (options.help) {
        std::fputs(FrontEnd::usage(), stdout);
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
    if (auto status = FrontEnd::runAlone(options, argv[0])) return *status;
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
    return FrontEnd::run(options);
}

int FrontEnd::finishRun(int status) {
    // The run's end when it returns; the Back key's ends in exitProcess.
    stopScores();
    if (!ResultFile::instance().finish() && status == 0) status = 1;
    if (recordingLost() && status == 0) status = 1;
    return status;
}
