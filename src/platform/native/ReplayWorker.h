#pragma once
// `huemunch --replay-worker`: a process that has loaded the game's libraries
// once and replays recordings for a scores service, each in a fresh child
// forked for it. Starting the executable costs far more than a replay (the
// dynamic linker alone takes most of it); a fork of a process that has
// started nothing costs little, and the child is exactly a fresh process at
// the start of main: the worker never starts the game, opens no screen,
// reads no resource and draws no random number before it forks.
//
// On standard input, one request a line (replay/native/ReplayRequest.h): tab-separated
// NAME=VALUE fields,
//   folder=DIR  script=FILE  store=FILE (or :memory:)  result=FILE  errors=FILE
//   cpu=SECONDS  memory=BYTES (0: no limit)  files=BYTES  wall=MILLISECONDS
// The child gets its own process group, those limits (and no core file), no
// descriptor but standard input and output on /dev/null and standard error
// into `errors`, DIR as its working folder, HOME, XDG_DATA_HOME and XDG_STATE_HOME, and then
// runs `huemunch --headless --script FILE --store FILE --result FILE` (with
// the worker's --resources). After `wall` it is killed. On standard output,
// one answer a line, in order:
//   ready               once, when the worker is ready
//   exited N            the replay ended with status N
//   signalled N         the replay was ended by signal N
//   timeout             the replay was killed after `wall`
//   refused WHY         the request was malformed or no child could start
// A request longer than 64 KiB is refused and the worker goes on with the
// next; a last request without a line end is answered when the input ends,
// and the worker ends there.
#include <string>

#include "platform/Options.h"

// Serves requests until standard input ends; returns the exit status.
// `argv0` is the executable as it was started, passed on to each replay.
int runReplayWorker(const Options& options, const char* argv0);
