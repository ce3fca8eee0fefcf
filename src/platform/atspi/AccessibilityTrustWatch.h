#pragma once

#include "platform/AccessibilityTrust.h"
#include "platform/Observation.h"

#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quill::atspi {

/// Follows the session's IsEnabled switch (org.a11y.Status) from the bus's own change signal, so that a
/// check while nothing changed costs no bus call, and reads it without blocking when it is not known.
/// Main thread only.
class AccessibilityTrustWatch final : public QObject {
    Q_OBJECT
public:
    explicit AccessibilityTrustWatch(std::chrono::milliseconds timeout, QObject* parent = nullptr);
    ~AccessibilityTrustWatch() override;
    AccessibilityTrustWatch(const AccessibilityTrustWatch&) = delete;
    AccessibilityTrustWatch& operator=(const AccessibilityTrustWatch&) = delete;

    /// The bus said IsEnabled is on and has not said otherwise since (nor changed hands).
    [[nodiscard]] bool knownEnabled() const;
    /// What a read elsewhere found; nothing forgets the switch.
    void remember(std::optional<bool> enabled);
    /// Answers at once when the switch is known to be on; otherwise asks the bus and answers when it
    /// replies: `revoked` only for a definite "off", `unknown` for no answer in time.
    void read(std::function<void(AccessibilityTrust)> done);
    /// Calls `changed` whenever the bus tells of a change of the switch or of its owner, until the
    /// observation is dropped; null when the change signal could not be followed.
    [[nodiscard]] std::unique_ptr<Observation> observe(std::function<void()> changed);

Q_SIGNALS:
    /// The switch changed, or the status service changed hands.
    void mayHaveChanged();

private Q_SLOTS:
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    std::chrono::milliseconds m_timeout;
    QDBusServiceWatcher m_owner;
    bool m_watching = false;
    std::optional<bool> m_enabled;
};

} // namespace quill::atspi
