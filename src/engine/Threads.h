#pragma once
// Whether this build starts threads of its own to decode and pack pictures
// beside the game's: the native one does (native/Threads.cpp); the page's
// WebAssembly has the browser's one thread (web/Threads.cpp), and does all
// of it on that. A constant of the build, which the link folds in.
namespace engine {

bool threadsAvailable();

}  // namespace engine
