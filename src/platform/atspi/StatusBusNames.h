#pragma once

#include <QString>

namespace quill::atspi::status_bus {

// Where the session says whether accessibility is on: the accessibility bus launcher's status object.
inline const QString kService = QStringLiteral("org.a11y.Bus");
inline const QString kPath = QStringLiteral("/org/a11y/bus");
inline const QString kInterface = QStringLiteral("org.a11y.Status");
inline const QString kIsEnabled = QStringLiteral("IsEnabled");
inline const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

} // namespace quill::atspi::status_bus
