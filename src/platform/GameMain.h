#pragma once
// The game's entry, shared by the executable and the Java host: parses the
// command line and runs headless or in a window. Returns the exit status.
int huemunchMain(int argc, char** argv);
