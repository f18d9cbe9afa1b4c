/*
 * Writes a recording's lines to a file through stdio. A failed write and a failed close both end
 * in failed(), which lets go of the file, so later writes return at once.
 */
#include "platform/LineSink.h"

#include <cerrno>
#include <cstring>

#include "engine/Log.h"
#include "engine/Process.h"
#include "platform/RunFiles.h"

bool FileSink::open(const std::string& path) {
    close();
    file_ = RunFiles::openForWriting(path, "--record");
    if (!file_) {
        engine::logLine("can't record to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    path_ = path;
    lost_ = false;
    return true;
}

void FileSink::close() {
    if (!file_) return;
    // Cleared because failed() prints errno: an older error would give the wrong reason, while 0
    // prints "write error".
    errno = 0;
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    // fclose ends the stream even when it fails, so file_ is nulled before failed(), which would
    // otherwise close it a second time.
    if (std::fclose(file_) != 0 || !flushed) {
        file_ = nullptr;
        failed();
    }
    file_ = nullptr;
}

void FileSink::write(std::string_view line) {
    if (!file_) return;
    errno = 0;
    // Flushed at once: the Back key ends the process from inside a step.
    const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                    std::fputc('\n', file_) != EOF && std::fflush(file_) == 0 && !std::ferror(file_);
    if (!ok) failed();
}

void FileSink::failed() {
    engine::logLine("can't record to %s: %s; the recording stops there", path_.c_str(),
                    errno ? std::strerror(errno) : "write error");
    if (file_) std::fclose(file_);
    file_ = nullptr;
    lost_ = true;
    engine::raiseExitStatus(1);
}
