#pragma once
// Numbers to and from decimal text, the same on every build. Where the C++
// library has the floating-point to_chars/from_chars they do the work. The
// WebAssembly build's library has only the integer ones; there printf and
// strtod give the same text and read back the same values.
#include <charconv>
#include <string>
#include <string_view>
#include <system_error>

// The C++ library says by __cpp_lib_to_chars whether it has them whole.
#if !defined(__cpp_lib_to_chars)
#include <cstdio>
#include <cstdlib>
#define ENGINE_FLOAT_CHARCONV 0
#else
#define ENGINE_FLOAT_CHARCONV 1
#endif

namespace engine {

// Reads all of `text` as a double, as from_chars does: no leading blanks, no
// '+', no hexadecimal. False when anything is left over.
inline bool readDouble(std::string_view text, double& out) {
#if ENGINE_FLOAT_CHARCONV
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
#else
    if (text.empty()) return false;
    std::string_view body = text.front() == '-' ? text.substr(1) : text;
    if (body.empty() || body.front() == '+' || body.front() == ' ' || body.front() == '\t') return false;
    if (body.size() > 1 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) return false;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return false;
    out = value;
    return true;
#endif
}

// The shortest decimal text that reads back as `value`.
inline std::string shortestText(float value) {
    char text[48];
#if ENGINE_FLOAT_CHARCONV
    auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string();
#else
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) break;
    }
    return text;
#endif
}

// printf's %.<digits>g: at most `digits` significant digits, trailing zeros cut.
inline std::string generalText(double value, int digits) {
    char text[48];
#if ENGINE_FLOAT_CHARCONV
    auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits);
    return ec == std::errc() ? std::string(text, end) : std::string();
#else
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
#endif
}

}  // namespace engine
