#pragma once

#include <QString>

namespace quill {

/// Whether the application with `bundleIdentifier` (its desktop-file id or window class) is a terminal
/// emulator: there Ctrl+C interrupts the running program and Ctrl+V is a key for it, and the selection
/// is the terminal's own, held as the desktop's primary selection.
[[nodiscard]] bool isTerminalApplication(const QString& bundleIdentifier);

} // namespace quill
