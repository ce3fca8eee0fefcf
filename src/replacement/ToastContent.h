#pragma once

#include "replacement/TextDiffRun.h"

#include <QList>
#include <QString>
#include <optional>

namespace quill {

/// What one toast shows. Optional texts may be present but empty; the derived values treat an empty
/// text as absent where they say "not empty".
struct ToastContent {
    QString title;
    std::optional<QString> subtitle;
    /// A status symbol name ("hourglass", "checkmark.circle", "doc.on.doc", …).
    std::optional<QString> systemImage;
    /// The spoken label; replaces the one composed from the texts.
    std::optional<QString> accessibilityLabel;
    std::optional<QList<TextDiffRun>> diffRuns;
    /// A result line shown instead of the title.
    std::optional<QString> primaryText;
    std::optional<QString> secondaryText;
    std::optional<QString> chineseTranslation;
    /// Replaces the bracketed marker derived from `systemImage`.
    std::optional<QString> statusMarker;
    bool suppressesTitle = false;
    bool showsProgress = false;
    /// Icon and title on one centred line, the Chinese translation under them.
    bool stacksStatus = false;

    /// A marker-only card: a symbol and no visible text besides it.
    [[nodiscard]] bool isIconOnly() const;
    /// The line under the result: the secondary text, else the Chinese translation, when not empty.
    [[nodiscard]] std::optional<QString> resultSecondaryText() const;
    /// The label given (with the Chinese translation appended), else the non-empty texts joined by "，".
    [[nodiscard]] QString resolvedAccessibilityLabel() const;

    friend bool operator==(const ToastContent&, const ToastContent&) = default;
};

} // namespace quill
