#pragma once
// Writes value under key only when the stored value is lower (a missing key
// reads 0), so stored bests and the level reached only ever grow.
void storeIfHigher(const char* key, int value);
