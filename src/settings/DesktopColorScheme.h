#pragma once

#include "settings/ColorScheme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace quill {

/// The desktop's preferred colour scheme, read from the desktop portal's setting
/// org.freedesktop.appearance color-scheme and followed through its change signal. Light until the
/// portal answers, and whenever there is no portal, no bus or no preference.
class DesktopColorScheme final : public QObject {
    Q_OBJECT
public:
    explicit DesktopColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(),
                                QObject* parent = nullptr);

    [[nodiscard]] ColorScheme scheme() const { return m_scheme; }

    /// The portal's value (1 prefers dark, 0 and 2 do not), unwrapping nested variants; light for
    /// anything else.
    [[nodiscard]] static ColorScheme schemeFromPortalValue(const QVariant& value);

Q_SIGNALS:
    void schemeChanged(quill::ColorScheme scheme);

private Q_SLOTS:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    void apply(ColorScheme scheme);

    QDBusConnection m_bus;
    ColorScheme m_scheme = ColorScheme::light;
    bool m_changeSeen = false; // a change signal is newer than the first read
};

} // namespace quill
