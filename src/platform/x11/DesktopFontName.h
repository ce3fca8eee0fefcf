#pragma once

#include <QString>
#include <optional>

namespace quill::x11 {

/// The interface font a desktop names the GTK way ("Gtk/FontName" over XSETTINGS, the "font-name" of
/// GNOME's settings): "Cantarell 11", "Noto Sans Bold 10.5", "DejaVu Sans, 12", "Sans 14px".
struct DesktopFontName {
    QString family;
    double size = 0.0;
    bool pixels = false; ///< the size is in pixels, not points

    /// Nothing when the text names no positive size.
    [[nodiscard]] static std::optional<DesktopFontName> parse(const QString& text);
    friend bool operator==(const DesktopFontName&, const DesktopFontName&) = default;
};

} // namespace quill::x11
