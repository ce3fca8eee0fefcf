#pragma once

#include <QString>

namespace quill {

/// Log levels in ascending order, written as "DEBUG", "INFO", "WARN", "ERROR".
enum class LogLevel { Debug, Info, Warn, Error };

[[nodiscard]] QString logLevelName(LogLevel level);

} // namespace quill
