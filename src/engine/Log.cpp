/*
 * Builds each engine message as one string for stderr, and writes the application's own lines to a
 * separate, switchable stream.
 */
#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "engine/AppInfo.h"

namespace engine {

void logLine(const char* format, ...) {
    // Formatted whole first, so that lines from two threads don't interleave.
    std::va_list args;
    va_start(args, format);
    // Measuring uses up `args`, so the second pass needs its own copy.
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text = appInfo().name.empty() ? std::string() : appInfo().name + ": ";
    if (n > 0) {
        const std::size_t start = text.size();
        // One extra byte for vsnprintf's terminating null, trimmed below: "abc" grows the text by
        // 4, then leaves 3.
        text.resize(start + std::size_t(n) + 1);
        std::vsnprintf(text.data() + start, std::size_t(n) + 1, format, again);
        text.resize(start + std::size_t(n));
    }
    va_end(again);
    text += '\n';
    std::fputs(text.c_str(), stderr);
}

namespace {
std::FILE* diagnosticStream = nullptr;  // null: stdout
}  // namespace

// Null goes back to stdout; the stream is never closed here.
void setDiagnosticStream(std::FILE* stream) { diagnosticStream = stream; }

void diagnosticLine(std::string_view line) {
    std::FILE* out = diagnosticStream ? diagnosticStream : stdout;
    // Written by length, since a string_view need not end in a null.
    std::fwrite(line.data(), 1, line.size(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

}  // namespace engine
