// The page's own build: the browser's frames run the game once main() has
// started it. It leaves the headless driver (scripts, screenshots and their
// PNG writer) out: its bytes come before the first frame.
#include "platform/FrontEnd.h"

#include "engine/Log.h"
#include "platform/CommandLine.h"
#include "platform/web/BrowserRunner.h"

const char* FrontEnd::usage() { return "huemunch --help lists the options; the page takes a few as ?name=value\n"; }

std::optional<int> FrontEnd::runAlone(const Options&, const char*) { return std::nullopt; }

int FrontEnd::run(const Options& options) {
    if (!options.headless) {
        const int status = runInBrowser(options);
        return status < 0 ? 0 : status;
    }
    engine::logLine("the page runs no --headless game; huemunch-node.js does");
    return finishRun(CommandLine::UsageError);
}
