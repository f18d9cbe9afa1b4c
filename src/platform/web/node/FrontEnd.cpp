// The game's WebAssembly under node (huemunch-node.js): the native
// executable's headless runs, so that a recording replays in both.
#include "platform/FrontEnd.h"

#include "platform/CommandLine.h"
#include "platform/HeadlessDriver.h"
#include "platform/web/BrowserRunner.h"

const char* FrontEnd::usage() { return CommandLine::usage(); }

std::optional<int> FrontEnd::runAlone(const Options&, const char*) { return std::nullopt; }

int FrontEnd::run(const Options& options) {
    if (!options.headless) {
        const int status = runInBrowser(options);
        return status < 0 ? 0 : status;
    }
    return finishRun(HeadlessDriver(options).run());
}
