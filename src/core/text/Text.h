#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <string>
#include <utility>

/// Unicode helpers over QString (UTF-16), backed by ICU. User-visible "characters" are extended
/// grapheme clusters; offsets are UTF-16 code units.
namespace quill::text {

/// Extended grapheme clusters of `s`, in order.
[[nodiscard]] QStringList graphemes(const QString& s);
/// Number of extended grapheme clusters.
[[nodiscard]] qsizetype graphemeCount(const QString& s);
/// The first `count` grapheme clusters (all of `s` when it has fewer).
[[nodiscard]] QString graphemePrefix(const QString& s, qsizetype count);
/// The last `count` grapheme clusters (all of `s` when it has fewer).
[[nodiscard]] QString graphemeSuffix(const QString& s, qsizetype count);
/// `s` without its last `count` grapheme clusters.
[[nodiscard]] QString dropLastGraphemes(const QString& s, qsizetype count);
/// UTF-16 offsets of every grapheme boundary, including 0 and s.size().
[[nodiscard]] QList<qsizetype> graphemeBoundaries(const QString& s);
/// The grapheme boundary after `offset` (s.size() at the end). Looks only near `offset`.
[[nodiscard]] qsizetype nextGraphemeBoundary(const QString& s, qsizetype offset);
/// The grapheme boundary before `offset` (0 at the start). Looks only near `offset`.
[[nodiscard]] qsizetype previousGraphemeBoundary(const QString& s, qsizetype offset);

/// Canonical composition (NFC).
[[nodiscard]] QString nfc(const QString& s);

/// Unicode scalars of `s` (lone surrogates come back as U+FFFD).
[[nodiscard]] std::u32string scalars(const QString& s);
[[nodiscard]] QString fromScalars(const std::u32string& s);

/// ICU general category (UCharCategory value) of a scalar.
[[nodiscard]] int generalCategory(char32_t c);
[[nodiscard]] bool isLetter(char32_t c);       ///< L*
[[nodiscard]] bool isDecimalDigit(char32_t c); ///< Nd
[[nodiscard]] bool isPunctuation(char32_t c);  ///< P*
[[nodiscard]] bool isSymbol(char32_t c);       ///< S*
/// Han: CJK unified and compatibility ideographs (extensions A–I), CJK radicals and strokes, the
/// ideographic iteration marks (U+3005, U+303B, U+16FE3), U+3007, U+16FE2 and the Hangzhou numerals.
/// Ranges are taken whole, unassigned code points included; U+3006 is not Han.
[[nodiscard]] bool isHan(char32_t c);
/// True when `s` contains at least one Han ideograph.
[[nodiscard]] bool containsHan(const QString& s);
/// Unicode White_Space (includes line breaks).
[[nodiscard]] bool isWhitespace(char32_t c);
/// Newline characters: LF, VT, FF, CR, NEL, LS, PS.
[[nodiscard]] bool isNewline(char32_t c);
/// Whitespace that is not a newline.
[[nodiscard]] bool isInlineWhitespace(char32_t c);
/// `s` without leading and trailing Unicode white space (and newlines).
[[nodiscard]] QString trimmed(const QString& s);

/// Compares by Unicode scalar value (not by UTF-16 code unit): <0, 0, >0.
[[nodiscard]] int compareScalars(const QString& a, const QString& b);

/// Root-locale (locale-independent) lower and upper casing.
[[nodiscard]] QString lowerRoot(const QString& s);
[[nodiscard]] QString upperRoot(const QString& s);

/// Sentence ranges (start, end) in UTF-16 units by ICU's root-locale sentence break rules.
[[nodiscard]] QList<std::pair<qsizetype, qsizetype>> sentenceRanges(const QString& s);

} // namespace quill::text
