/*
 * Keeps a reduced-motion flag in step with the desktop's animation setting, read over the session
 * bus. The shared instance subscribes to the portal's change signal and also sends one
 * asynchronous read for the starting value. Both answers pass through reduceMotionFromPortalValue
 * into setReduceMotion, which tells listeners of real changes. Until an answer arrives, or if none
 * does, the flag keeps its value, which starts as full motion.
 */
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

constexpr int kReadTimeoutMs = 2000;

// The depth differs by source: a change signal carries one wrapping, the read's answer usually
// two, so the loop serves both.
QVariant unwrap(QVariant value) {
    // Read answers the value wrapped in one variant too many; unwrap as deep as it goes.
    while (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

} // namespace

MotionPreferences::MotionPreferences(QObject* parent)
    : QObject(parent) {}

MotionPreferences& MotionPreferences::shared() {
    // The application owns the instance. The guarded pointer turns null when the application
    // deletes it, so a later call makes a new one instead of using a dangling pointer.
    static QPointer<MotionPreferences> instance;
    if (!instance) {
        instance = new MotionPreferences(QCoreApplication::instance());
        instance->followPortal(QDBusConnection::sessionBus());
    }
    return *instance;
}

void MotionPreferences::followPortal(QDBusConnection bus) {
    if (!bus.isConnected()) {
        return;
    }
    qRegisterMetaType<QDBusVariant>();
    // Subscribe before reading so that a change in between is not missed.
    bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    auto message = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface,
                                                  QStringLiteral("Read"));
    message << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        // The watcher is released on the error path too, and not deleted directly, because it is
        // still emitting its signal here.
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        // An answer that arrives after a change signal is dropped, so it cannot put an older value
        // back.
        if (reply.isError() || m_changeSeen) {
            return;
        }
        setReduceMotion(reduceMotionFromPortalValue(QVariant::fromValue(reply.value())));
    });
}

// The subscription names this slot and its argument types in a string, so renaming it or changing
// its parameters still compiles but breaks the connection at run time.
void MotionPreferences::onSettingChanged(const QString& settingNamespace, const QString& key,
                                         const QDBusVariant& value) {
    // The portal sends this signal for other settings as well.
    if (settingNamespace != kNamespace || key != kKey) {
        return;
    }
    m_changeSeen = true;
    setReduceMotion(reduceMotionFromPortalValue(QVariant::fromValue(value)));
}

void MotionPreferences::setReduceMotion(bool reduce) {
    if (reduce == m_reduceMotion) {
        return;
    }
    // Stored before the signal, so a listener that calls reduceMotion() gets the new value.
    m_reduceMotion = reduce;
    Q_EMIT reduceMotionChanged(reduce);
}

bool MotionPreferences::reduceMotionFromPortalValue(const QVariant& enableAnimations) {
    const QVariant value = unwrap(enableAnimations);
    // The type is checked first because toBool() also gives false for an invalid value, which
    // would then pass for animations switched off.
    return value.metaType() == QMetaType::fromType<bool>() && !value.toBool();
}

} // namespace quill
