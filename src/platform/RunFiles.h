#pragma once
// The files a run reads and writes, looked at before the game starts so that
// no command line destroys what it names: --record, --result, --snapshots
// and --screenshots never write over the store (the player's progress) or
// the script being played, and a FIFO without a process at its other end is
// said, not a silent hang.
#include <cstdio>
#include <string>

#include "platform/Options.h"

class RunFiles {
public:
    // False, with one line in `error`, when an output names the store or the
    // script: the same file (device and inode), or the same path for one
    // that doesn't exist yet. Standard streams, devices and FIFOs are no
    // such file.
    static bool check(const Options& options, std::string& error);

    // Whether writing `path` would write over the store or the script of
    // this run; what it would, for a message ("the store (FILE)"), else "".
    static std::string overwrites(const Options& options, const std::string& path);

    // fopen(path, "w"), except that a FIFO with no reader yet is said on
    // stderr (once `what`, e.g. "--record", has waited a moment for one)
    // rather than waited on in silence. Null with errno set on failure.
    static std::FILE* openForWriting(const std::string& path, const char* what);

    // For a FIFO script opened without blocking: waits until a writer has
    // sent something or gone, saying so on stderr if none comes at once,
    // then makes `fd` block again as a stream's reads expect.
    static void awaitWriter(int fd, const std::string& path);

private:
    static std::string storePath(const Options& options);
};
