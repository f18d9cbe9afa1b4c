#pragma once
// Whether this build starts threads of its own to decode and pack pictures
// beside the game's: the native one does (native/Threads.cpp); the web
// build's WebAssembly, the page's and node's, is built without threads
// (web/Threads.cpp) and does all of it on the game's. A constant of the
// build, which the link folds in.
namespace engine {

bool threadsAvailable();

}  // namespace engine
