#include "platform/LineSink.h"

#include <cerrno>
#include <cstring>

#include "engine/Log.h"

bool FileSink::open(const std::string& path) {
    close();
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) {
        engine::logLine("can't record to %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    path_ = path;
    failureSaid_ = false;
    return true;
}

void FileSink::close() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
}

void FileSink::write(std::string_view line) {
    if (!file_) return;
    errno = 0;
    const bool ok = std::fwrite(line.data(), 1, line.size(), file_) == line.size() &&
                    std::fputc('\n', file_) != EOF && std::fflush(file_) == 0;
    if (!ok && !failureSaid_) {
        failureSaid_ = true;
        engine::logLine("can't record to %s: %s", path_.c_str(), errno ? std::strerror(errno) : "write error");
    }
}
