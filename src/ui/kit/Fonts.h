#pragma once

#include <QFont>
#include <QString>

/// Fonts by the device-independent pixel sizes the views give.
namespace quill::fonts {

/// The body text size the views' sizes are drawn for, in points: the usual interface font of a Linux
/// desktop.
inline constexpr double kReferenceBodyPoints = 10.0;

/// The family the preferences, dashboard and onboarding texts name; registered at launch.
inline const QString kBrandFamily = QStringLiteral("IoskeleyMono Nerd Font");

/// The desktop's interface font, `pixelSize` grown with a desktop font larger than the usual one.
[[nodiscard]] QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);
/// The desktop's monospaced font, grown as `system` is.
[[nodiscard]] QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal);
/// The application's own monospaced family, its size relative to the body text: `pixelSize` grows with
/// a desktop font larger than the usual one (and never shrinks below the size given).
[[nodiscard]] QFont brand(int pixelSize, QFont::Weight weight = QFont::Normal);
/// How much larger the desktop's interface font is than the usual body text, at least 1.
[[nodiscard]] double bodyScale();
/// A length of a window drawn for the usual body text, grown as the texts in it grow.
[[nodiscard]] int scaled(int length);

} // namespace quill::fonts
