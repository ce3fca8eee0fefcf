#pragma once

#include <QFont>
#include <QString>

/// Fonts by the device-independent pixel sizes the views give.
namespace quill::fonts {

/// The family the preferences, dashboard and onboarding texts name; registered at launch.
inline const QString kBrandFamily = QStringLiteral("IoskeleyMono Nerd Font");

/// The desktop's interface font.
[[nodiscard]] QFont system(int pixelSize, QFont::Weight weight = QFont::Normal);
/// The desktop's monospaced font.
[[nodiscard]] QFont monospaced(int pixelSize, QFont::Weight weight = QFont::Normal);
/// The application's own monospaced family.
[[nodiscard]] QFont brand(int pixelSize, QFont::Weight weight = QFont::Normal);

} // namespace quill::fonts
