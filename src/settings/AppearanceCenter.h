#pragma once

#include "settings/AppearanceMode.h"
#include "settings/ColorScheme.h"
#include "settings/DynamicColor.h"

#include <QObject>

namespace quill {

/// The appearance the application's own windows draw with: the user's mode (system, light or dark),
/// which the shell assigns at launch and after each settings change, and the desktop's scheme, which
/// "system" follows. Views resolve their colours at paint time and repaint on
/// `effectiveSchemeChanged`. Main thread only.
class AppearanceCenter final : public QObject {
    Q_OBJECT
public:
    explicit AppearanceCenter(QObject* parent = nullptr);

    /// The process-wide centre, following the desktop portal; created on first use, owned by the
    /// application object.
    [[nodiscard]] static AppearanceCenter& shared();

    [[nodiscard]] AppearanceMode mode() const { return m_mode; }
    void setMode(AppearanceMode mode);

    /// The desktop's scheme (light when unknown).
    [[nodiscard]] ColorScheme systemScheme() const { return m_systemScheme; }
    void setSystemScheme(ColorScheme scheme);

    /// Light or dark as chosen, or the desktop's scheme for "system".
    [[nodiscard]] ColorScheme effectiveScheme() const;
    [[nodiscard]] QColor resolve(const DynamicColor& color) const { return color.resolve(effectiveScheme()); }

Q_SIGNALS:
    void modeChanged(quill::AppearanceMode mode);
    void effectiveSchemeChanged(quill::ColorScheme scheme);

private:
    void change(AppearanceMode mode, ColorScheme systemScheme);

    AppearanceMode m_mode = AppearanceMode::system;
    ColorScheme m_systemScheme = ColorScheme::light;
};

} // namespace quill
