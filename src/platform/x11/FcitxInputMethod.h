#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace quill::x11 {

/// Fcitx 5 over its D-Bus controller (org.fcitx.Fcitx5 /controller): the current input method, whether
/// it is switched on for the focused field, and switching it off and on. Every call has a short
/// time-out; a missing Fcitx reads as nothing. Safe to call from any thread.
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

    [[nodiscard]] std::optional<Status> status() const;
    /// Switches the focused field to direct input; false when Fcitx did not answer.
    bool deactivate() const;
    bool activate() const;

private:
    [[nodiscard]] bool call(const QString& method) const;

    QDBusConnection m_bus;
    int m_timeoutMs;
};

} // namespace quill::x11
