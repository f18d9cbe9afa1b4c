#pragma once
// The boards' periods: all time, and the day and the week (from Monday) in
// UTC that a moment falls in.
#include <cstdint>
#include <optional>
#include <string_view>

namespace scores {

enum class Period { all = 0, day = 1, week = 2 };

constexpr int kPeriods = 3;
constexpr std::int64_t kDayMillis = 86400000;

// When the period holding `millis` (since 1970, UTC) began; 0 for all time.
std::int64_t periodStart(Period period, std::int64_t millis);
const char* periodName(Period period);
std::optional<Period> periodNamed(std::string_view name);

}  // namespace scores
