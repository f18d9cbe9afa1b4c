#pragma once
// Loads the system's OpenGL driver on a thread of its own while the main
// thread connects to the display and opens the window.
//
// Making the window's GL renderer is most of the window's start-up, and a
// good part of that is the dynamic linker mapping and relocating the GL
// driver (with Mesa: a 25 MB library and the LLVM it links). None of that
// needs the display. Loaded here first, the same libraries are found already
// in the process when SDL asks for them.
//
// Only a head start: whatever is missing or fails here is left for SDL to
// find, and to report, as it always did. Nothing is loaded when the software
// renderer was asked for (SDL_RENDER_DRIVER=software).
#include <thread>

class DriverPreload {
public:
    DriverPreload();
    // Waits for the thread, so that nothing is still loading when the
    // process ends.
    ~DriverPreload();
    DriverPreload(const DriverPreload&) = delete;
    DriverPreload& operator=(const DriverPreload&) = delete;

private:
    std::thread thread_;
};
