#pragma once
// The process's standard output, taken into a file of its own while this
// lives: the game prints its diagnostic lines through the C library, so the
// capture is of file descriptor 1, not of a C++ stream. The test framework's
// own messages land there too: when the test has failed by the end of the
// capture, everything it took is printed after all.
#include <cstdio>
#include <string>
#include <vector>

namespace testing_support {

class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // What was printed since the capture began, line by line.
    std::vector<std::string> lines() const;

private:
    std::string text() const;

    std::FILE* file_ = nullptr;
    int saved_ = -1;
};

}  // namespace testing_support
