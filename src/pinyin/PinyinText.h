#pragma once

#include <QString>
#include <QStringList>

/// Small text helpers shared by the pinyin code: fast paths for the ASCII text that dominates pinyin
/// input, falling back to the ICU helpers of core/text for everything else.
namespace quill::pinyintext {

/// Root-locale lower-casing; plain ASCII folding when the text is ASCII.
[[nodiscard]] QString lowered(const QString& s);
/// User-perceived characters (extended grapheme clusters).
[[nodiscard]] QStringList characters(const QString& s);
/// Number of user-perceived characters.
[[nodiscard]] qsizetype characterCount(const QString& s);
/// The one ASCII character that `grapheme` consists of, or 0.
[[nodiscard]] char asciiChar(const QString& grapheme);
/// Splits at `separator`, dropping empty pieces.
[[nodiscard]] QStringList splitDroppingEmpty(const QString& s, QChar separator);
/// Canonical composition (NFC); ASCII text comes back as it is. Texts from different sources (word
/// lists, tables, other applications) are compared in this form.
[[nodiscard]] QString normalized(const QString& s);
/// True when every UTF-16 unit is ASCII.
[[nodiscard]] bool isAscii(const QString& s);

} // namespace quill::pinyintext
