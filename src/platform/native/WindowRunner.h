#pragma once
#include "platform/Options.h"

// Plays in a desktop window until the game ends; returns the exit status.
int runWindowed(const Options& options);
