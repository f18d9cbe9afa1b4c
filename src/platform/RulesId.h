#pragma once
// The game's rules id: 12 lowercase hex characters that change whenever
// anything that decides a replayed game's score changes (the build computes
// it, see cmake/Rules.cmake). A recording names the rules it was made under;
// a replay under other rules is refused rather than trusted to agree.
#include <string_view>

std::string_view rulesId();
