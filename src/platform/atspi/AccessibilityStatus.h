#pragma once

#include "platform/AccessibilityTrust.h"
#include "platform/atspi/ScreenReaderMarker.h"

#include <QDBusMessage>
#include <QString>
#include <chrono>
#include <mutex>
#include <optional>

namespace quill::atspi {

/// The session's accessibility switches (org.a11y.Status on the session bus): IsEnabled, which
/// makes toolkits expose their trees, and ScreenReaderEnabled, which Chromium and Electron also
/// need. ScreenReaderEnabled is the user's setting: we turn it on only while an application needs
/// it and put the user's value back when done, at exit, or — after a crash — at the next start, from
/// a marker file written before the change. Thread-safe; every call is bounded by `timeout`.
class AccessibilityStatus {
public:
    explicit AccessibilityStatus(QString markerPath = defaultMarkerPath(),
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
    /// Puts the user's screen-reader value back.
    ~AccessibilityStatus();
    AccessibilityStatus(const AccessibilityStatus&) = delete;
    AccessibilityStatus& operator=(const AccessibilityStatus&) = delete;

    /// appStateDir()/screen-reader-restore
    [[nodiscard]] static QString defaultMarkerPath();

    /// Nothing when the status service does not answer.
    [[nodiscard]] std::optional<bool> isEnabled() const;
    /// IsEnabled told apart: `granted` for on, `revoked` for off and for a session without the status
    /// service, `unknown` when the service gives no answer in time (a busy session).
    [[nodiscard]] AccessibilityTrust enabledState() const;
    /// Sets IsEnabled when it is off; whether it is on afterwards.
    [[nodiscard]] bool ensureEnabled();

    [[nodiscard]] std::optional<bool> screenReaderEnabled() const;
    /// Turns ScreenReaderEnabled on (remembering the user's value first); whether it is on.
    [[nodiscard]] bool holdScreenReader();
    /// Puts the user's value back if we changed it.
    void releaseScreenReader();
    /// Whether we currently hold ScreenReaderEnabled changed.
    [[nodiscard]] bool holdsScreenReader() const;

private:
    [[nodiscard]] std::optional<bool> read(const QString& property) const;
    /// The reply to a Get of `property`; an error message when the bus is not connected.
    [[nodiscard]] QDBusMessage get(const QString& property) const;
    [[nodiscard]] bool write(const QString& property, bool value) const;
    /// A marker left by a run that did not get to restore: restore from it.
    void recoverAfterCrash();

    ScreenReaderMarker m_marker;
    std::chrono::milliseconds m_timeout;
    mutable std::mutex m_mutex;
    bool m_holding = false;
};

} // namespace quill::atspi
