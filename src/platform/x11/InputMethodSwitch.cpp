#include "platform/x11/InputMethodSwitch.h"

#include <QDBusMessage>
#include <thread>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kPoll{3};
constexpr std::chrono::milliseconds kAskAgainAfterRefusal{150};
constexpr std::chrono::milliseconds kAskAgainAfterSilence{1000};
} // namespace

SwitchAnswer switchAnswerOf(const QDBusMessage& reply) {
    if (reply.type() == QDBusMessage::ReplyMessage) {
        return SwitchAnswer::taken;
    }
    const QString error = reply.errorName();
    const bool fromTheBus = reply.type() != QDBusMessage::ErrorMessage ||
                            error == u"org.freedesktop.DBus.Error.NoReply" ||
                            error == u"org.freedesktop.DBus.Error.Timeout" ||
                            error == u"org.freedesktop.DBus.Error.Disconnected" ||
                            error == u"org.freedesktop.DBus.Error.ServiceUnknown" ||
                            error == u"org.freedesktop.DBus.Error.NameHasNoOwner";
    return fromTheBus ? SwitchAnswer::unanswered : SwitchAnswer::refused;
}

bool confirmSwitch(const std::function<SwitchAnswer()>& ask, const std::function<bool()>& confirmed,
                   std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + wait;
    auto askAgainAt = Clock::now();
    while (true) {
        if (Clock::now() >= askAgainAt) {
            const SwitchAnswer answer = ask();
            askAgainAt = Clock::now() +
                         (answer == SwitchAnswer::refused ? kAskAgainAfterRefusal : kAskAgainAfterSilence);
        }
        if (confirmed()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

bool SwitchFailures::failedJustNow() const {
    return m_failedAt != std::chrono::steady_clock::time_point{} &&
           std::chrono::steady_clock::now() - m_failedAt < m_window;
}

} // namespace quill::x11
