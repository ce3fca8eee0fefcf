#pragma once

#include "platform/x11/InputMethodSwitch.h"

#include <QDBusConnection>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

class QDBusServiceWatcher;

namespace quill::x11 {

/// Fcitx 5 over its D-Bus controller (org.fcitx.Fcitx5 /controller): the current input method, whether
/// it is switched on for the focused field, and switching it off and on. Every call has a short
/// time-out; a missing Fcitx reads as nothing. Safe to call from any thread. Whether Fcitx runs is asked
/// once, then followed from the bus's notices (they arrive on the thread that made this object), so a
/// missing Fcitx costs no call.
class FcitxInputMethod {
public:
    struct Status {
        QString inputMethod; ///< e.g. "pinyin", "keyboard-us"
        bool active = false; ///< switched on for the focused field
        /// Active on an input method that composes (not a plain keyboard layout).
        [[nodiscard]] bool isComposing() const { return active && !inputMethod.startsWith(u"keyboard-"); }
        friend bool operator==(const Status&, const Status&) = default;
    };

    explicit FcitxInputMethod(QDBusConnection bus, int timeoutMs = 200);
    ~FcitxInputMethod();
    FcitxInputMethod(const FcitxInputMethod&) = delete;
    FcitxInputMethod& operator=(const FcitxInputMethod&) = delete;

    [[nodiscard]] std::optional<Status> status() const;
    /// Switches the focused field to direct input, or back to the input method.
    [[nodiscard]] SwitchAnswer deactivate() const;
    [[nodiscard]] SwitchAnswer activate() const;
    /// Whether Fcitx runs on the bus.
    [[nodiscard]] bool isRunning() const;
    /// Whether Fcitx is known not to run, from the bus's notices: true costs no call and says that
    /// `status()` would answer nothing without asking.
    [[nodiscard]] bool isKnownMissing() const {
        return m_presence->load() == Presence::missing || !m_bus.isConnected();
    }

private:
    [[nodiscard]] SwitchAnswer call(const QString& method) const;

    enum class Presence { unknown, running, missing };
    QDBusConnection m_bus;
    int m_timeoutMs;
    /// Shared with the watcher's handlers.
    std::shared_ptr<std::atomic<Presence>> m_presence =
        std::make_shared<std::atomic<Presence>>(Presence::unknown);
    std::unique_ptr<QDBusServiceWatcher> m_watcher;
};

} // namespace quill::x11
