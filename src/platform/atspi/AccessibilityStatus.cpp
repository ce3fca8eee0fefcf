/*
 * Reads and sets two on/off properties of a session-bus status service, through blocking D-Bus
 * calls bounded by `m_timeout`. Accessibility itself is simply switched on, while the
 * screen-reader flag is borrowed: a marker records the user's value before the flag is raised, and
 * releasing writes that value back and removes the marker. The destructor releases a hold still in
 * place, and the constructor replays a marker left by a run that never got that far. `m_mutex`
 * covers `m_holding` together with the marker and bus steps of a hold or release.
 */
#include "platform/atspi/AccessibilityStatus.h"

#include "core/paths/Paths.h"
#include "platform/atspi/StatusBusNames.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>

namespace quill::atspi {

using status_bus::kInterface;
using status_bus::kIsEnabled;
using status_bus::kPath;
using status_bus::kProperties;
using status_bus::kService;

namespace {

const QString kScreenReader = QStringLiteral("ScreenReaderEnabled");

} // namespace

AccessibilityStatus::AccessibilityStatus(QString markerPath, std::chrono::milliseconds timeout)
    : m_marker(std::move(markerPath))
    , m_timeout(timeout) {
    // Settles a leftover marker before a new hold can overwrite it.
    recoverAfterCrash();
}

AccessibilityStatus::~AccessibilityStatus() {
    releaseScreenReader();
}

QString AccessibilityStatus::defaultMarkerPath() {
    return paths::appStateDir() + QStringLiteral("/screen-reader-restore");
}

QDBusMessage AccessibilityStatus::get(const QString& property) const {
    auto message = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    message.setArguments({kInterface, property});
    const auto bus = QDBusConnection::sessionBus();
    // A missing bus becomes an ordinary error reply, so callers need no separate case: `read`
    // gives nothing, and `enabledState` gives `revoked`, since `Disconnected` is not one of its
    // time-outs.
    if (!bus.isConnected()) {
        return message.createErrorReply(QDBusError::Disconnected, QStringLiteral("no session bus"));
    }
    return bus.call(message, QDBus::Block, static_cast<int>(m_timeout.count()));
}

std::optional<bool> AccessibilityStatus::read(const QString& property) const {
    const auto reply = get(property);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    // `Get` returns its value wrapped in a variant. A reply of another shape unwraps to an invalid
    // value, which the type check below turns into nothing.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool) {
        return std::nullopt;
    }
    return value.toBool();
}

AccessibilityTrust AccessibilityStatus::enabledState() const {
    const auto reply = get(kIsEnabled);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
        // A value that is not a boolean counts as `revoked` here, whereas `read` reports it as
        // absent.
        return value.typeId() == QMetaType::Bool && value.toBool() ? AccessibilityTrust::granted
                                                                   : AccessibilityTrust::revoked;
    }
    // Only the bus's own time-outs are a slow answer; any other error is the service's (or its absence).
    switch (QDBusError(reply).type()) {
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return AccessibilityTrust::unknown;
    default:
        return AccessibilityTrust::revoked;
    }
}

bool AccessibilityStatus::write(const QString& property, bool value) const {
    const auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return false;
    }
    auto message = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    // `Set` takes a variant as its third argument, so the bare boolean must be wrapped to match
    // the method's signature.
    message.setArguments({kInterface, property, QVariant::fromValue(QDBusVariant(value))});
    const auto reply = bus.call(message, QDBus::Block, static_cast<int>(m_timeout.count()));
    return reply.type() == QDBusMessage::ReplyMessage;
}

std::optional<bool> AccessibilityStatus::isEnabled() const {
    return read(kIsEnabled);
}

bool AccessibilityStatus::ensureEnabled() {
    const auto enabled = isEnabled();
    if (enabled == true) {
        return true;
    }
    // An unreadable state ends here without a write; only a definite false is changed.
    if (!enabled || !write(kIsEnabled, true)) {
        return false;
    }
    // Read back, because a successful reply to `Set` does not by itself show the new value.
    return isEnabled() == true;
}

std::optional<bool> AccessibilityStatus::screenReaderEnabled() const {
    return read(kScreenReader);
}

bool AccessibilityStatus::holdScreenReader() {
    const std::lock_guard lock(m_mutex);
    if (m_holding) {
        return true;
    }
    const auto current = read(kScreenReader);
    if (!current) {
        return false;
    }
    // Success without a hold: `m_holding` stays false, so a later release leaves the flag alone.
    if (*current) {
        return true; // the user's own value: nothing to hold or restore
    }
    // The marker first: a crash between the two must still find the user's value.
    if (!m_marker.write(false)) {
        return false;
    }
    if (!write(kScreenReader, true)) {
        m_marker.remove();
        return false;
    }
    m_holding = true;
    return true;
}

void AccessibilityStatus::releaseScreenReader() {
    const std::lock_guard lock(m_mutex);
    if (!m_holding) {
        return;
    }
    // A hold only ever stores false, so the fallback for an unreadable marker is the same value.
    const auto saved = m_marker.read().value_or(false);
    // If the write fails the marker stays, and the next construction with this path tries again.
    // The hold ends either way, so a second release does nothing.
    if (write(kScreenReader, saved)) {
        m_marker.remove();
    }
    m_holding = false;
}

bool AccessibilityStatus::holdsScreenReader() const {
    const std::lock_guard lock(m_mutex);
    return m_holding;
}

void AccessibilityStatus::recoverAfterCrash() {
    const auto saved = m_marker.read();
    if (!saved) {
        m_marker.remove(); // a damaged marker of ours; anything else there stays
        return;
    }
    // A failed write keeps the marker for another attempt at the next start.
    if (write(kScreenReader, *saved)) {
        m_marker.remove();
    }
}

} // namespace quill::atspi
