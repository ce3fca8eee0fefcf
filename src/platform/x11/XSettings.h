#pragma once

#include "platform/x11/XForward.h"

#include <QByteArray>
#include <optional>

namespace quill::x11 {

/// Reads one integer setting (e.g. "Net/DoubleClickTime") from the _XSETTINGS_SETTINGS property
/// data; nothing when the data is malformed or holds no integer of that name.
[[nodiscard]] std::optional<int> xsettingsInteger(const QByteArray& data, const QByteArray& name);
/// Reads one string setting (e.g. "Gtk/FontName") the same way.
[[nodiscard]] std::optional<QByteArray> xsettingsString(const QByteArray& data, const QByteArray& name);
/// The _XSETTINGS_SETTINGS data of the settings manager of the display's default screen (the desktop's
/// settings daemon: GNOME's, Xfce's, KDE's for its GTK applications); nothing when none runs.
[[nodiscard]] std::optional<QByteArray> xsettingsData(XDisplay* display);

} // namespace quill::x11
