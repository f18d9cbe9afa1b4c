#include "platform/WindowRunner.h"

#include <cstdio>

// Placeholder until the desktop window exists.
int runWindowed(const Options&) {
    std::fprintf(stderr, "huemunch: only --headless is built so far\n");
    return 1;
}
