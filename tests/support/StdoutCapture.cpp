/*
 * Swaps descriptor 1 for a temporary file and puts it back on destruction. C's buffer for stdout
 * sits above the descriptor, so it is flushed before each swap, or text would land on the wrong
 * side.
 */
#include "StdoutCapture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

namespace testing_support {

StdoutCapture::StdoutCapture() : file_(std::tmpfile()) {
    std::fflush(stdout);
    saved_ = ::dup(1);
    if (file_) ::dup2(::fileno(file_), 1);
}

StdoutCapture::~StdoutCapture() {
    std::fflush(stdout);
    if (saved_ >= 0) {
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    if (file_ && ::testing::Test::HasFailure()) {
        const std::string taken = text();
        std::fwrite(taken.data(), 1, taken.size(), stdout);
        std::fflush(stdout);
    }
    if (file_) std::fclose(file_);
}

std::string StdoutCapture::text() const {
    std::fflush(stdout);
    std::string taken;
    if (!file_) return taken;
    std::rewind(file_);
    char chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) taken.append(chunk, got);
    // Descriptor 1 shares its file offset with file_, so reading moved it too; later output must
    // go on at the end.
    std::fseek(file_, 0, SEEK_END);
    return taken;
}

std::vector<std::string> StdoutCapture::lines() const {
    std::vector<std::string> result;
    const std::string taken = text();
    for (std::size_t start = 0; start < taken.size();) {
        // Without a final newline, find gives npos and min cuts it to the size. Empty lines are
        // kept: "a\n\nb" gives three entries.
        const std::size_t end = std::min(taken.find('\n', start), taken.size());
        result.push_back(taken.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

}  // namespace testing_support
