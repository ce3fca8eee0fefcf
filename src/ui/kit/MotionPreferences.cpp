#include "ui/kit/MotionPreferences.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QPointer>

namespace quill {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.gnome.desktop.interface");
const QString kKey = QStringLiteral("enable-animations");

QVariant unwrap(QVariant value) {
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

MotionPreferences::MotionPreferences(QObject* parent)
    : QObject(parent) {}

MotionPreferences& MotionPreferences::shared() {
    static QPointer<MotionPreferences> instance;
    if (!instance) {
        instance = new MotionPreferences(QCoreApplication::instance());
        auto bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                          QStringLiteral("Read"));
            message << kNamespace << kKey;
            auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), instance);
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, instance,
                             [target = instance.data()](QDBusPendingCallWatcher* call) {
                                 const QDBusPendingReply<QVariant> reply = *call;
                                 if (!reply.isError()) {
                                     target->setReduceMotion(reduceMotionFromPortalValue(reply.value()));
                                 }
                                 call->deleteLater();
                             });
        }
    }
    return *instance;
}

void MotionPreferences::setReduceMotion(bool reduce) {
    if (reduce == m_reduceMotion) {
        return;
    }
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

bool MotionPreferences::reduceMotionFromPortalValue(const QVariant& enableAnimations) {
    const QVariant value = unwrap(enableAnimations);
    return value.typeId() == QMetaType::Bool && !value.toBool();
}

} // namespace quill
