/*
 * Checks that DesktopColorScheme reads the desktop's preference over D-Bus and follows later
 * changes. The fixture serves a portal object under the portal's bus name on a second connection,
 * while the object under test uses the default session connection, so calls and signals travel
 * over the bus. The portal first answers 1, expected as dark, and then signals 2, expected as
 * light.
 */
#include "settings/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quill {
namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");

// A stand-in for the desktop portal's settings on its own bus connection. Like the real portal, Read
// answers the value wrapped in one variant too many.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakePortal(uint colorScheme)
        : m_colorScheme(colorScheme) {}

    // Sends only the signal and leaves m_colorScheme alone, so Read would still answer the old
    // value. The observer has to use the value the signal carries, which is wrapped in one
    // variant, not two.
    void change(const QString& settingNamespace, const QString& key, uint value) {
        auto signal = QDBusMessage::createSignal(kPortalPath, kSettings, QStringLiteral("SettingChanged"));
        signal << settingNamespace << key << QVariant::fromValue(QDBusVariant(value));
        QDBusConnection(QStringLiteral("fake-portal")).send(signal);
    }

public Q_SLOTS:
    QDBusVariant Read(const QString& settingNamespace, const QString& key) {
        if (settingNamespace != kAppearance || key != kColorScheme) {
            return QDBusVariant(QVariant::fromValue(QDBusVariant(QString())));
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(m_colorScheme)));
    }

private:
    uint m_colorScheme;
};

class AppearanceDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariable("QUILL_DESKTOP_SESSION") != QLatin1String("1")) {
            GTEST_SKIP() << "needs a private session bus: run the test inside tests/desktop/session";
        }
        m_bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
        ASSERT_TRUE(m_bus.isConnected());
        // The object is registered before the name is claimed, so nobody can find the service
        // without its settings.
        ASSERT_TRUE(m_bus.registerObject(kPortalPath, &m_portal, QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(m_bus.registerService(kPortalService));
    }
    void TearDown() override {
        // TearDown also runs after a skip in SetUp, when no connection was opened.
        if (m_bus.isConnected()) {
            m_bus.unregisterService(kPortalService);
            m_bus.unregisterObject(kPortalPath);
            QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        }
    }

    FakePortal m_portal{1}; // prefers dark
    QDBusConnection m_bus{QString()};
};

TEST_F(AppearanceDesktopTest, ReadsThePortalAndFollowsItsChanges) {
    DesktopColorScheme desktop(QDBusConnection::sessionBus());
    QSignalSpy changes(&desktop, &DesktopColorScheme::schemeChanged);

    // Portal and observer share this thread, so Read can be answered only while wait runs the
    // event loop.
    ASSERT_TRUE(changes.wait(5000));
    EXPECT_EQ(desktop.scheme(), ColorScheme::dark);

    m_portal.change(QStringLiteral("org.gnome.desktop.interface"), kColorScheme, 0); // another namespace
    m_portal.change(kAppearance, kColorScheme, 2);                                   // prefers light
    ASSERT_TRUE(changes.wait(5000));
    // The first reading and the change to light make two; the signal from the other namespace,
    // sent earlier, must not add a third.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(desktop.scheme(), ColorScheme::light);
}

} // namespace
} // namespace quill

#include "AppearanceDesktopTest.moc"
