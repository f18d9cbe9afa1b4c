#pragma once
// Whole numbers on the command line and in scripts, read as a person reads
// them: decimal digits only, so no spaces, no "0x", no exponent. Where a sign
// is allowed it is one leading '+' or '-'.
#include <charconv>
#include <string_view>
#include <system_error>

inline bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

enum class Sign { None, Allowed };

// False when `text` is anything else or its number doesn't fit in T;
// `value` is then left as it was.
template <typename T>
bool parseDigits(std::string_view text, T& value, Sign sign = Sign::None) {
    std::string_view digits = text;
    if (sign == Sign::Allowed && !digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        digits.remove_prefix(1);
    if (!allDigits(digits)) return false;
    // from_chars takes '-' but not '+'.
    const std::string_view number = text.front() == '+' ? digits : text;
    T parsed{};
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), parsed);
    if (ec != std::errc() || end != number.data() + number.size()) return false;
    value = parsed;
    return true;
}
