/*
 * Collects request lines in one string and writes them to a descriptor in batches that end at a
 * line's end. There is no lock, so one object belongs to one thread.
 */
#include "scores/AccessLog.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace scores {

// Room for a full write and some overhang, so that adding lines seldom allocates.
AccessLog::AccessLog(int fd) : fd_(fd) { lines_.reserve(kWriteBytes + 512); }

AccessLog::~AccessLog() { flush(); }

void AccessLog::append(std::string& to, std::string_view method, std::string_view path, unsigned status,
                       double milliseconds) {
    to.append(method).append(1, ' ').append(path).append(1, ' ');
    // Enough for the longest case: 10 digits of status, a space, 17 digits, the point and one
    // decimal make 30.
    char digits[32];
    std::size_t n = 0;
    auto number = [&](unsigned long long v) {
        char reversed[24];
        std::size_t k = 0;
        do reversed[k++] = static_cast<char>('0' + v % 10);
        while ((v /= 10) != 0);
        while (k) digits[n++] = reversed[--k];
    };
    number(status);
    digits[n++] = ' ';
    // To a tenth of a millisecond, as printf's %.1f writes it.
    const double tenths = std::isfinite(milliseconds) && milliseconds > 0 ? std::nearbyint(milliseconds * 10) : 0;
    // The cap keeps the cast within range.
    const auto t = tenths < 1e18 ? static_cast<unsigned long long>(tenths) : 999999999999999999ull;
    number(t / 10);
    digits[n++] = '.';
    digits[n++] = static_cast<char>('0' + t % 10);
    to.append(digits, n).append("ms\n");
}

std::string AccessLog::line(std::string_view method, std::string_view path, unsigned status, double milliseconds) {
    std::string out;
    append(out, method, path, status, milliseconds);
    return out;
}

void AccessLog::add(std::string_view method, std::string_view path, unsigned status, double milliseconds) {
    append(lines_, method, path, status, milliseconds);
    if (lines_.size() >= kWriteBytes) {
        // Whole lines up to a full write; the rest waits for the next.
        const auto end = lines_.rfind('\n', kWriteBytes - 1);
        write(end == std::string::npos ? lines_.size() : end + 1);
    }
}

void AccessLog::flush() {
    while (!lines_.empty()) {
        // A single line longer than a full write has no newline in reach; then everything kept
        // goes out at once.
        const auto end = lines_.size() <= kWriteBytes ? lines_.size() - 1 : lines_.rfind('\n', kWriteBytes - 1);
        write(end == std::string::npos ? lines_.size() : end + 1);
    }
}

void AccessLog::write(std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes) {
        // A pipe or socket may take part of the bytes, so the loop goes on from there.
        const ssize_t n = ::write(fd_, lines_.data() + done, bytes - done);
        if (n < 0 && errno == EINTR) continue;
        // A log that can't be written (closed, full) costs the lines, never a request.
        if (n <= 0) {
            lines_.clear();
            return;
        }
        done += static_cast<std::size_t>(n);
    }
    lines_.erase(0, bytes);
}

}  // namespace scores
