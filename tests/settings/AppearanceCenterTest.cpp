#include "settings/AppearanceCenter.h"

#include "settings/DesktopColorScheme.h"

#include <QDBusVariant>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace quill {
namespace {

TEST(AppearanceCenter, EffectiveSchemeFollowsTheModeAndForSystemTheDesktop) {
    struct Row {
        AppearanceMode mode;
        ColorScheme desktop;
        ColorScheme expected;
    };
    const Row rows[] = {
        {AppearanceMode::system, ColorScheme::light, ColorScheme::light},
        {AppearanceMode::system, ColorScheme::dark, ColorScheme::dark},
        {AppearanceMode::light, ColorScheme::dark, ColorScheme::light},
        {AppearanceMode::dark, ColorScheme::light, ColorScheme::dark},
    };
    const DynamicColor color{Qt::white, Qt::black};
    for (const auto& row : rows) {
        AppearanceCenter center;
        center.setSystemScheme(row.desktop);
        center.setMode(row.mode);
        EXPECT_EQ(center.effectiveScheme(), row.expected);
        EXPECT_EQ(center.resolve(color),
                  row.expected == ColorScheme::dark ? QColor(Qt::black) : QColor(Qt::white));
    }
}

TEST(AppearanceCenter, StartsAsSystemAndSignalsOnlyRealChanges) {
    AppearanceCenter center;
    EXPECT_EQ(center.mode(), AppearanceMode::system);
    QSignalSpy modes(&center, &AppearanceCenter::modeChanged);
    QSignalSpy schemes(&center, &AppearanceCenter::effectiveSchemeChanged);

    center.setMode(AppearanceMode::dark); // light → dark
    center.setMode(AppearanceMode::dark);
    center.setSystemScheme(ColorScheme::dark); // hidden behind the chosen mode
    center.setMode(AppearanceMode::system);    // still dark: the desktop is dark now
    center.setSystemScheme(ColorScheme::light);

    EXPECT_EQ(modes.count(), 2);
    ASSERT_EQ(schemes.count(), 2);
    EXPECT_EQ(schemes.at(0).at(0).value<ColorScheme>(), ColorScheme::dark);
    EXPECT_EQ(schemes.at(1).at(0).value<ColorScheme>(), ColorScheme::light);
}

TEST(DesktopColorScheme, ReadsThePortalValueThroughNestedVariants) {
    const auto wrap = [](const QVariant& value) { return QVariant::fromValue(QDBusVariant(value)); };
    struct Row {
        QVariant value;
        ColorScheme expected;
    };
    const Row rows[] = {
        {QVariant(1u), ColorScheme::dark},
        {wrap(wrap(QVariant(1u))), ColorScheme::dark},
        {wrap(QVariant(0u)), ColorScheme::light},
        {wrap(QVariant(2u)), ColorScheme::light},
        {wrap(QVariant(QStringLiteral("1"))), ColorScheme::light},
        {QVariant(), ColorScheme::light},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(DesktopColorScheme::schemeFromPortalValue(row.value), row.expected);
    }
}

TEST(DesktopColorScheme, IsLightWithoutABus) {
    const DesktopColorScheme desktop(QDBusConnection(QStringLiteral("none")));
    EXPECT_EQ(desktop.scheme(), ColorScheme::light);
}

} // namespace
} // namespace quill
