#include "platform/atspi/AccessibilityTrustWatch.h"

#include "platform/SignalObservation.h"
#include "platform/atspi/StatusBusNames.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace quill::atspi {

using status_bus::kInterface;
using status_bus::kIsEnabled;
using status_bus::kPath;
using status_bus::kProperties;
using status_bus::kService;

namespace {

const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");
const char* const kChangedSlot = SLOT(propertiesChanged(QString, QVariantMap, QStringList));

} // namespace

AccessibilityTrustWatch::AccessibilityTrustWatch(std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_timeout(timeout)
    , m_owner(kService, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForOwnerChange) {
    // A new owner of the status service has its own switch: read it again.
    connect(&m_owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        m_enabled.reset();
        Q_EMIT mayHaveChanged();
    });
    auto bus = QDBusConnection::sessionBus();
    m_watching = bus.isConnected() &&
                 bus.connect(kService, kPath, kProperties, kPropertiesChanged, this, kChangedSlot);
}

AccessibilityTrustWatch::~AccessibilityTrustWatch() {
    if (m_watching) {
        (void)QDBusConnection::sessionBus().disconnect(kService, kPath, kProperties, kPropertiesChanged, this,
                                                       kChangedSlot);
    }
}

bool AccessibilityTrustWatch::knownEnabled() const {
    return m_watching && m_enabled == true;
}

void AccessibilityTrustWatch::remember(std::optional<bool> enabled) {
    m_enabled = enabled;
}

std::unique_ptr<Observation> AccessibilityTrustWatch::observe(std::function<void()> changed) {
    if (!m_watching) {
        return nullptr;
    }
    return std::make_unique<SignalObservation>(
        connect(this, &AccessibilityTrustWatch::mayHaveChanged, this, std::move(changed)));
}

void AccessibilityTrustWatch::read(std::function<void(AccessibilityTrust)> done) {
    if (knownEnabled()) {
        done(AccessibilityTrust::granted);
        return;
    }
    auto bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(AccessibilityTrust::unknown);
        return;
    }
    auto message = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Get"));
    message.setArguments({kInterface, kIsEnabled});
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(message, static_cast<int>(m_timeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, done = std::move(done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusMessage reply = call->reply();
                if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                    done(AccessibilityTrust::unknown);
                    return;
                }
                const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
                if (value.typeId() != QMetaType::Bool) {
                    done(AccessibilityTrust::unknown);
                    return;
                }
                m_enabled = value.toBool();
                done(value.toBool() ? AccessibilityTrust::granted : AccessibilityTrust::revoked);
            });
}

void AccessibilityTrustWatch::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                                const QStringList& invalidated) {
    if (interface != kInterface) {
        return;
    }
    const auto value = changed.constFind(kIsEnabled);
    const bool touched = value != changed.constEnd() || invalidated.contains(kIsEnabled);
    if (value != changed.constEnd()) {
        m_enabled = value->typeId() == QMetaType::Bool ? std::optional<bool>(value->toBool()) : std::nullopt;
    }
    if (invalidated.contains(kIsEnabled)) {
        m_enabled.reset();
    }
    if (touched) {
        Q_EMIT mayHaveChanged();
    }
}

} // namespace quill::atspi
