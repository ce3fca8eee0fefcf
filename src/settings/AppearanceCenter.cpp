/*
 * Combines the user's mode with the desktop's scheme into the one scheme to draw with. Both
 * setters go through `change()`, which stores the pair before it signals, so slots read the new
 * state. The shared instance takes the desktop's scheme from a watcher it owns.
 */
#include "settings/AppearanceCenter.h"

#include "settings/DesktopColorScheme.h"

#include <QCoreApplication>
#include <QPointer>

namespace quill {

AppearanceCenter::AppearanceCenter(QObject* parent)
    : QObject(parent) {}

AppearanceCenter& AppearanceCenter::shared() {
    // Becomes null when the application object deletes the instance, so a later call does not
    // return a dangling reference.
    static QPointer<AppearanceCenter> instance;
    if (!instance) {
        instance = new AppearanceCenter(QCoreApplication::instance());
        auto* desktop = new DesktopColorScheme(QDBusConnection::sessionBus(), instance);
        instance->setSystemScheme(desktop->scheme());
        connect(desktop, &DesktopColorScheme::schemeChanged, instance, &AppearanceCenter::setSystemScheme);
    }
    return *instance;
}

ColorScheme AppearanceCenter::effectiveScheme() const {
    switch (m_mode) {
    case AppearanceMode::light:
        return ColorScheme::light;
    case AppearanceMode::dark:
        return ColorScheme::dark;
    case AppearanceMode::system:
        break;
    }
    return m_systemScheme;
}

void AppearanceCenter::setMode(AppearanceMode mode) {
    change(mode, m_systemScheme);
}

void AppearanceCenter::setSystemScheme(ColorScheme scheme) {
    change(m_mode, scheme);
}

void AppearanceCenter::change(AppearanceMode mode, ColorScheme systemScheme) {
    const auto before = effectiveScheme();
    const bool modeChangedNow = mode != m_mode;
    m_mode = mode;
    m_systemScheme = systemScheme;
    if (modeChangedNow) {
        Q_EMIT modeChanged(mode);
    }
    // Going from system to dark on a dark desktop emits `modeChanged` only, as the effective
    // scheme stays dark.
    if (const auto after = effectiveScheme(); after != before) {
        Q_EMIT effectiveSchemeChanged(after);
    }
}

} // namespace quill
