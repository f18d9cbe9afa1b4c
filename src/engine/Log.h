#pragma once
// The engine's messages: one line each on stderr, signed with the
// application's name (AppInfo). Something went wrong and the engine went on
// with a safe value; the line says what.
namespace engine {

// printf-style; the newline is added.
[[gnu::format(printf, 1, 2)]] void logLine(const char* format, ...);

}  // namespace engine
