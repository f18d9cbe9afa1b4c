// A benchmark's standard output is its table: the game's own diagnostic
// lines (the play field's speeds as each game starts) go to stderr instead,
// so that the table reads whole and a tool can parse it.
#include <cstdio>

#include "engine/Log.h"

namespace {
const bool aside = (engine::setDiagnosticStream(stderr), true);
}  // namespace
