/*
 * Both kinds of pause end in one shared sleep, which notes when it is due, waits on the clock, and
 * stores its lateness plus any unpaid debt for the next pause to subtract.
 */
#include "core/async/PauseCadence.h"

#include "core/async/Sleep.h"

#include <algorithm>

namespace quill {

QCoro::Task<bool> PauseCadence::pause(Nanoseconds pause, std::stop_token stop) {
    const Nanoseconds wanted = std::max(pause, Nanoseconds::zero());
    // With 1.5 ms carried, a 1 ms pause gets a zero delay and passes 0.5 ms on.
    const Nanoseconds delay = std::max(wanted - m_carried, Nanoseconds::zero());
    // A pause shorter than what is owed passes the rest on.
    const Nanoseconds owed = m_carried - (wanted - delay);
    co_return co_await sleep(delay, owed, std::move(stop));
}

QCoro::Task<void> PauseCadence::hold(Nanoseconds duration) {
    [[maybe_unused]] const bool slept =
        co_await sleep(std::max(duration, Nanoseconds::zero()), m_carried, std::stop_token{});
}

QCoro::Task<bool> PauseCadence::sleep(Nanoseconds delay, Nanoseconds owed, std::stop_token stop) {
    const Nanoseconds due = m_clock.uptime() + delay;
    // Cleared before suspending, so a stopped sleep leaves nothing carried.
    m_carried = Nanoseconds::zero();
    const bool slept = co_await sleepFor(m_clock, delay, std::move(stop));
    if (slept) {
        m_carried = std::min(owed + std::max(m_clock.uptime() - due, Nanoseconds::zero()), kMaximumCarry);
    }
    co_return slept;
}

} // namespace quill
