/*
 * Derives from a toast's optional texts whether it is a bare icon, which line goes under the
 * result and what is read aloud.
 */
#include "replacement/ToastContent.h"

#include <QStringList>

namespace quill {

namespace {

bool isFilled(const std::optional<QString>& value) {
    return value && !value->isEmpty();
}

} // namespace

// The subtitle counts only when it has text, whereas `diffRuns`, `primaryText`, `secondaryText`
// and `chineseTranslation` rule out an icon-only card by being present, even if empty.
bool ToastContent::isIconOnly() const {
    return systemImage.has_value() && (suppressesTitle || title.isEmpty()) && !isFilled(subtitle) &&
           !diffRuns && !primaryText && !secondaryText && !chineseTranslation;
}

std::optional<QString> ToastContent::resultSecondaryText() const {
    if (isFilled(secondaryText)) {
        return secondaryText;
    }
    if (isFilled(chineseTranslation)) {
        return chineseTranslation;
    }
    return std::nullopt;
}

QString ToastContent::resolvedAccessibilityLabel() const {
    if (isFilled(accessibilityLabel)) {
        if (isFilled(chineseTranslation)) {
            return *accessibilityLabel + QStringLiteral("，中文：") + *chineseTranslation;
        }
        return *accessibilityLabel;
    }
    QStringList parts;
    if (!title.isEmpty()) {
        parts.append(title);
    }
    // The list order is the spoken order after the title: result, subtitle, secondary text,
    // translation.
    for (const auto* part : {&primaryText, &subtitle, &secondaryText, &chineseTranslation}) {
        if (isFilled(*part)) {
            parts.append(**part);
        }
    }
    return parts.join(QStringLiteral("，"));
}

} // namespace quill
