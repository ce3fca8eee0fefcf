#include "settings/DesktopColorScheme.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace quill {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");
constexpr int kReadTimeoutMs = 2000;

} // namespace

DesktopColorScheme::DesktopColorScheme(QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus)) {
    if (!m_bus.isConnected()) {
        return;
    }
    // QtDBus finds the slot's parameter types by name: QDBusVariant must be registered first.
    qRegisterMetaType<QDBusVariant>();
    // Subscribe before reading so that a change in between is not missed.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));

    auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
    message << kNamespace << kKey;
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(message, kReadTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (reply.isError() || m_changeSeen) {
            return; // no portal, or no such setting: stay light
        }
        apply(schemeFromPortalValue(QVariant::fromValue(reply.value())));
    });
}

ColorScheme DesktopColorScheme::schemeFromPortalValue(const QVariant& value) {
    QVariant inner = value;
    // Read answers the value wrapped in one variant too many; unwrap as deep as it goes.
    while (inner.metaType() == QMetaType::fromType<QDBusVariant>()) {
        inner = inner.value<QDBusVariant>().variant();
    }
    const auto type = inner.metaType();
    if (type != QMetaType::fromType<uint>() && type != QMetaType::fromType<int>()) {
        return ColorScheme::light;
    }
    return inner.toLongLong() == 1 ? ColorScheme::dark : ColorScheme::light;
}

void DesktopColorScheme::onSettingChanged(const QString& settingNamespace, const QString& key,
                                          const QDBusVariant& value) {
    if (settingNamespace != kNamespace || key != kKey) {
        return;
    }
    m_changeSeen = true;
    apply(schemeFromPortalValue(QVariant::fromValue(value)));
}

void DesktopColorScheme::apply(ColorScheme scheme) {
    if (scheme == m_scheme) {
        return;
    }
    m_scheme = scheme;
    Q_EMIT schemeChanged(scheme);
}

} // namespace quill
