#pragma once

#include <cstdint>

namespace quill::x11 {

/// X server times are milliseconds that wrap every 49.7 days. Unwraps them into nanoseconds, the clock of
/// the tap's events, as long as it sees a time at least every 24 days.
class ServerTimeline {
public:
    [[nodiscard]] std::uint64_t nanoseconds(std::uint32_t serverMilliseconds) {
        constexpr std::uint32_t kHalfRange = 0x80000000U;
        if (serverMilliseconds < m_last && m_last - serverMilliseconds > kHalfRange) {
            m_wraps += 1;
        }
        m_last = serverMilliseconds;
        return ((m_wraps << 32U) + serverMilliseconds) * 1'000'000ULL;
    }
    /// The last time seen, in nanoseconds.
    [[nodiscard]] std::uint64_t latest() const { return ((m_wraps << 32U) + m_last) * 1'000'000ULL; }

private:
    std::uint32_t m_last = 0;
    std::uint64_t m_wraps = 0;
};

} // namespace quill::x11
