#include "flows/ApplicationDisplayName.h"

#include "core/text/Text.h"

#include <QStringList>

namespace quill {

namespace {
constexpr int kMaximumCharacters = 24;
}

std::optional<QString> ApplicationDisplayName::sanitized(const std::optional<QString>& name) {
    if (!name) {
        return std::nullopt;
    }
    std::u32string scalars = text::scalars(*name);
    for (char32_t& scalar : scalars) {
        if (QChar::category(scalar) == QChar::Other_Control) {
            scalar = U' ';
        }
    }
    QStringList pieces;
    QString piece;
    for (const char32_t scalar : scalars) {
        if (text::isWhitespace(scalar)) {
            if (!piece.isEmpty()) {
                pieces << piece;
                piece.clear();
            }
        } else {
            piece += text::fromScalars(std::u32string(1, scalar));
        }
    }
    if (!piece.isEmpty()) {
        pieces << piece;
    }
    if (pieces.isEmpty()) {
        return std::nullopt;
    }
    return pieces.join(QLatin1Char(' '));
}

QString ApplicationDisplayName::adaptationMessage(const std::optional<QString>& name) {
    if (const auto clean = sanitized(name)) {
        return QStringLiteral("首次适配 ") + text::graphemePrefix(*clean, kMaximumCharacters) +
               QStringLiteral("…");
    }
    return QStringLiteral("首次适配当前应用…");
}

} // namespace quill
