#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

class QDBusMessage;

namespace quill::x11 {

/// How an input method answered a request to switch.
enum class SwitchAnswer : std::uint8_t {
    taken,      ///< it answered that it switched
    refused,    ///< it answered with an error
    unanswered, ///< no answer in time: the switch may still be under way
};

/// The answer a call's reply gives: the bus's own errors (no reply, no such name, …) are no answer.
[[nodiscard]] SwitchAnswer switchAnswerOf(const QDBusMessage& reply);

/// Asks for a switch with `ask` until `confirmed` reads it done, asking again soon after a refusal and
/// after a second otherwise (a request left unanswered may still be under way, and asking again would
/// cancel it; reads are slow under load). Keys must not go out on the answer alone: it can come before
/// the switch took effect, or after our time-out with the switch done. False after `wait`. Blocks the
/// calling thread.
[[nodiscard]] bool confirmSwitch(const std::function<SwitchAnswer()>& ask,
                                 const std::function<bool()>& confirmed, std::chrono::milliseconds wait);

/// A switch refused within `window` of the last failure: the keys of the same run are not held back
/// again each for the whole wait.
class SwitchFailures {
public:
    explicit SwitchFailures(std::chrono::milliseconds window)
        : m_window(window) {}
    [[nodiscard]] bool failedJustNow() const;
    void failed() { m_failedAt = std::chrono::steady_clock::now(); }
    void succeeded() { m_failedAt = {}; }

private:
    std::chrono::milliseconds m_window;
    std::chrono::steady_clock::time_point m_failedAt{};
};

} // namespace quill::x11
