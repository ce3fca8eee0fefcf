#pragma once

#include "core/Result.h"

#include <QJsonObject>
#include <QString>

namespace quill {

/// A piece of the input that must not remain untranslated in the output.
struct PinyinGuardFragment {
    QString text;                  ///< a typed token, its pinyin reading or a span of the input
    bool caseSensitive = false;    ///< compare with the letter case of `text`
    bool matchResegmented = false; ///< also present when its letters reappear with other spacing

    /// Keys "text", "caseSensitive", "matchResegmented", all always written.
    [[nodiscard]] QJsonObject toJson() const;
    /// "text" and "caseSensitive" are required; a missing or null "matchResegmented" reads as false.
    [[nodiscard]] static Result<PinyinGuardFragment, QString> fromJson(const QJsonObject& object);

    friend bool operator==(const PinyinGuardFragment&, const PinyinGuardFragment&) = default;
};

} // namespace quill
