#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>

namespace quill {

/// Whether the user asked the desktop for reduced motion. Views read it when they start an animation
/// and drop to the static form while it is on. Main thread only.
class MotionPreferences final : public QObject {
    Q_OBJECT
public:
    explicit MotionPreferences(QObject* parent = nullptr);

    /// The process-wide preferences, following the desktop's animation setting.
    [[nodiscard]] static MotionPreferences& shared();

    [[nodiscard]] bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce);

    /// The desktop setting org.gnome.desktop.interface enable-animations, as the portal reports it:
    /// animations switched off means reduced motion; anything unreadable means full motion.
    [[nodiscard]] static bool reduceMotionFromPortalValue(const QVariant& enableAnimations);

    /// Reads the desktop setting from the portal on `bus` and follows its changes.
    void followPortal(QDBusConnection bus);

Q_SIGNALS:
    void reduceMotionChanged(bool reduce);

private Q_SLOTS:
    void onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value);

private:
    bool m_reduceMotion = false;
    bool m_changeSeen = false; // a change signal is newer than the first read
};

} // namespace quill
