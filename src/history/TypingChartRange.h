#pragma once

#include <QString>
#include <array>

namespace quill {

/// The chart's range: the last 7 days (one bar per day) or the current month (one bar per Monday-based
/// week, clipped to the month).
enum class TypingChartRange { week, month };

inline constexpr std::array<TypingChartRange, 2> kTypingChartRanges{TypingChartRange::week,
                                                                    TypingChartRange::month};

/// The range's title: "周" or "月".
[[nodiscard]] QString rawValue(TypingChartRange range);

} // namespace quill
