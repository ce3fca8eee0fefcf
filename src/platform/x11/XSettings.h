#pragma once

#include <QByteArray>
#include <optional>

namespace quill::x11 {

/// Reads one integer setting (e.g. "Net/DoubleClickTime") from the _XSETTINGS_SETTINGS property
/// data; nothing when the data is malformed or holds no integer of that name.
[[nodiscard]] std::optional<int> xsettingsInteger(const QByteArray& data, const QByteArray& name);

} // namespace quill::x11
