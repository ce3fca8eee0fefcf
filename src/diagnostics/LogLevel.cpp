/*
 * Turns a log level into its fixed upper-case name.
 */
#include "diagnostics/LogLevel.h"

namespace quill {

QString logLevelName(LogLevel level) {
    switch (level) {
    case LogLevel::Debug:
        return QStringLiteral("DEBUG");
    case LogLevel::Info:
        return QStringLiteral("INFO");
    case LogLevel::Warn:
        return QStringLiteral("WARN");
    case LogLevel::Error:
        return QStringLiteral("ERROR");
    }
    // Reached only with a value outside the enumerators; gives a null string.
    return {};
}

} // namespace quill
