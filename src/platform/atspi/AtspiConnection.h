#pragma once

#include "platform/atspi/AtspiObjectRef.h"
#include "platform/atspi/AtspiReply.h"
#include "platform/atspi/AtspiReplyRelay.h"

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QList>
#include <QString>
#include <QVariant>
#include <chrono>
#include <memory>
#include <optional>

namespace quill::atspi {

using Deadline = std::chrono::steady_clock::time_point;

/// A call sent and not yet waited for, with the deadline its wait keeps.
struct AtspiPending {
    QDBusPendingCall call;
    Deadline deadline;
    std::shared_ptr<const AtspiReplyRelay> relay;
};

/// Our own connection to the session's accessibility bus. Every call carries the time left until its
/// deadline as its D-Bus time-out, so a hung application answers with a time-out error instead of
/// blocking, and its wait ends by that deadline on the caller's own clock; the reply is waited for
/// without an event loop. Usable from any thread.
class AtspiConnection {
public:
    /// The accessibility bus of the session: AT_SPI_BUS_ADDRESS, else org.a11y.Bus on the session bus.
    /// Nothing when it cannot be reached by `deadline`.
    [[nodiscard]] static std::shared_ptr<AtspiConnection> open(Deadline deadline);
    /// The bus address the session announces (nothing when there is no accessibility bus).
    [[nodiscard]] static std::optional<QString> busAddress(Deadline deadline);

    explicit AtspiConnection(QDBusConnection bus);
    ~AtspiConnection();
    AtspiConnection(const AtspiConnection&) = delete;
    AtspiConnection& operator=(const AtspiConnection&) = delete;

    [[nodiscard]] bool isConnected() const { return m_bus.isConnected(); }
    [[nodiscard]] QDBusConnection bus() const { return m_bus; }

    [[nodiscard]] static QDBusMessage method(const AtspiObjectRef& ref, const QString& interface,
                                             const QString& name, const QList<QVariant>& arguments = {});
    /// A read of property `name` of `interface`.
    [[nodiscard]] static QDBusMessage property(const AtspiObjectRef& ref, const QString& interface,
                                               const QString& name);

    /// Sends without waiting; collect the answer with `wait`. Sending several before waiting overlaps
    /// their round trips.
    [[nodiscard]] AtspiPending send(const QDBusMessage& message, Deadline deadline) const;
    /// The answer, or `cannotComplete` once the deadline has passed without one.
    [[nodiscard]] static AtspiReply wait(const AtspiPending& pending);
    [[nodiscard]] AtspiReply call(const QDBusMessage& message, Deadline deadline) const;

    /// The D-Bus time-out for the time left until `deadline` (at least 1 ms).
    [[nodiscard]] static int remainingMilliseconds(Deadline deadline);

private:
    QDBusConnection m_bus;
    std::shared_ptr<const AtspiReplyRelay> m_relay = std::make_shared<const AtspiReplyRelay>();
};

} // namespace quill::atspi
