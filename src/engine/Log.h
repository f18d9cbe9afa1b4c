#pragma once
// The engine's messages: one line each on stderr, signed with the
// application's name (AppInfo). Something went wrong and the engine went on
// with a safe value; the line says what. And the application's diagnostic
// lines on stdout.
#include <cstdio>
#include <string_view>

namespace engine {

// printf-style; the newline is added.
[[gnu::format(printf, 1, 2)]] void logLine(const char* format, ...);

// One of the application's own diagnostic lines, on stdout as it is (no
// name before it) and written out at once.
void diagnosticLine(std::string_view line);
// Where the diagnostic lines go instead (a benchmark keeps its table alone on
// stdout with stderr here).
void setDiagnosticStream(std::FILE* stream);

}  // namespace engine
