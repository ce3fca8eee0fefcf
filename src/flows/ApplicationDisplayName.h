#pragma once

#include <QString>
#include <optional>

namespace quill {

/// The application's name as the adaptation toast shows it.
class ApplicationDisplayName {
public:
    ApplicationDisplayName() = delete;

    /// Control characters become spaces, runs of white space one space, the ends trimmed; nothing when
    /// no name or nothing is left.
    [[nodiscard]] static std::optional<QString> sanitized(const std::optional<QString>& name);
    /// "首次适配 " with the first 24 characters of the sanitised name and "…", or "首次适配当前应用…".
    [[nodiscard]] static QString adaptationMessage(const std::optional<QString>& name);
};

} // namespace quill
