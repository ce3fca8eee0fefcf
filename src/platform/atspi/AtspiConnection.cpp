/*
 * Opens a private connection to the accessibility bus and carries calls over it. The address comes
 * from the environment or from the session bus; `method` and `property` build messages, `send`
 * starts them and `wait` collects each reply or its error. The deadline limits a call twice, as
 * the D-Bus time-out and as the end of the local wait.
 */
#include "platform/atspi/AtspiConnection.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <atomic>

namespace quill::atspi {

namespace {

// Time-outs become `cannotComplete`, which `caretHolderWithin` treats as not known, while it takes
// other errors as an answer. A vanished application and a removed object both give
// `invalidUIElement`.
AXError mapError(const QDBusError& error) {
    switch (error.type()) {
    case QDBusError::NoError:
        return AXError::success;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return AXError::cannotComplete;
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
        return AXError::invalidUIElement;
    case QDBusError::UnknownMethod:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownProperty:
        return AXError::attributeUnsupported;
    case QDBusError::InvalidArgs:
        return AXError::illegalArgument;
    case QDBusError::Disconnected:
        return AXError::apiDisabled;
    default:
        return AXError::failure;
    }
}

// Qt hands back the existing connection when a name is used again, so each opening takes a fresh
// number.
QString nextConnectionName() {
    static std::atomic<int> counter{0};
    return QStringLiteral("quill-atspi-%1").arg(counter.fetch_add(1));
}

} // namespace

// A missing argument gives an invalid variant, which converts to false, 0 or an empty string.
QVariant AtspiReply::argument(int index) const {
    const auto arguments = message.arguments();
    if (index < 0 || index >= arguments.size()) {
        return {};
    }
    QVariant value = arguments.at(index);
    // A property read wraps its value in a D-Bus variant. One layer is taken off here, so callers
    // read properties and method results alike.
    if (value.canConvert<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

// Rounds up and stays at 1 or more: 2.3 ms left gives 3, and a deadline 40 ms past gives 1. A
// negative result would not mean expired, as Qt takes -1 for its default time-out.
int AtspiConnection::remainingMilliseconds(Deadline deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

std::optional<QString> AtspiConnection::busAddress(Deadline deadline) {
    const QByteArray fromEnvironment = qgetenv("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) {
        return QString::fromUtf8(fromEnvironment);
    }
    const auto session = QDBusConnection::sessionBus();
    if (!session.isConnected()) {
        return std::nullopt;
    }
    const auto message =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const auto reply = session.call(message, QDBus::Block, remainingMilliseconds(deadline));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    const QString address = reply.arguments().constFirst().toString();
    return address.isEmpty() ? std::nullopt : std::optional(address);
}

std::shared_ptr<AtspiConnection> AtspiConnection::open(Deadline deadline) {
    const auto address = busAddress(deadline);
    if (!address) {
        return nullptr;
    }
    auto bus = QDBusConnection::connectToBus(*address, nextConnectionName());
    if (!bus.isConnected()) {
        QDBusConnection::disconnectFromBus(bus.name());
        return nullptr;
    }
    return std::make_shared<AtspiConnection>(bus);
}

AtspiConnection::AtspiConnection(QDBusConnection bus)
    : m_bus(std::move(bus)) {}

AtspiConnection::~AtspiConnection() {
    const QString name = m_bus.name();
    // Our own handle goes first, because Qt closes a connection only when no copy refers to it; a
    // copy obtained from `bus()` keeps it open longer. The name is read before that, as it is lost
    // with the handle.
    m_bus = QDBusConnection(QString());
    QDBusConnection::disconnectFromBus(name);
}

QDBusMessage AtspiConnection::method(const AtspiObjectRef& ref, const QString& interface, const QString& name,
                                     const QList<QVariant>& arguments) {
    auto message = QDBusMessage::createMethodCall(ref.bus, ref.path, interface, name);
    message.setArguments(arguments);
    return message;
}

QDBusMessage AtspiConnection::property(const AtspiObjectRef& ref, const QString& interface,
                                       const QString& name) {
    return method(ref, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                  {interface, name});
}

AtspiPending AtspiConnection::send(const QDBusMessage& message, Deadline deadline) const {
    return {m_bus.asyncCall(message, remainingMilliseconds(deadline)), deadline, m_relay};
}

AtspiReply AtspiConnection::wait(const AtspiPending& pending) {
    if (!pending.relay->waitUntil(pending.call, pending.deadline)) {
        return {AXError::cannotComplete, {}};
    }
    // `pending` is const and waiting is not, so a copy is used; copies share the same reply.
    auto call = pending.call;
    call.waitForFinished(); // it has: returns at once
    if (call.isError()) {
        return {mapError(call.error()), {}};
    }
    return {AXError::success, call.reply()};
}

AtspiReply AtspiConnection::call(const QDBusMessage& message, Deadline deadline) const {
    return wait(send(message, deadline));
}

} // namespace quill::atspi
