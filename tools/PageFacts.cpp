// Writes game-facts.js for the web page: what the page must know before the
// game is loaded, taken from the game's own code rather than copied into the
// page: the largest frame side --frame takes, the frame's widest shape, and
// the picture folder for each frame height (start-up's rule), so that the
// page loads the one data package the game will look in.
//
//   huemunch_page_facts game-facts.js
#include <cstdio>

#include "app/ResourceFolders.h"
#include "engine/View.h"
#include "platform/CommandLine.h"

int main(int argc, char** argv) {
    using namespace ResourceFolders;
    std::FILE* out = argc > 1 ? std::fopen(argv[1], "w") : stdout;
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    std::fprintf(out, 
        "// Made by the build from the game's code (tools/PageFacts.cpp); the page reads it.\n"
        "window.HUEMUNCH_FACTS = {\n"
        "  maxFrameSide: %d,\n"
        "  frameShape: [%d, %d],\n"
        "  folders: [{upTo: %d, name: '%s'}, {upTo: %d, name: '%s'}, {upTo: null, name: '%s'}],\n"
        "};\n",
        CommandLine::kMaxFrameSide, engine::View::kFrameLongSide, engine::View::kFrameShortSide,
        static_cast<int>(smallResource.frameSize.height), smallResource.folder,
        static_cast<int>(mediumResource.frameSize.height), mediumResource.folder, largeResource.folder);
    return std::fclose(out) == 0 ? 0 : 1;
}
