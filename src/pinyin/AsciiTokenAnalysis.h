#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace quill {

class PinyinDetector;

/// Text tests shared by the command-translation planning and the reply checks. Pure functions.
namespace CommandTranslationCore {

/// Han as `text::isHan` has it (radicals, strokes, ideographs and their extensions, iteration marks
/// and Hangzhou numerals).
[[nodiscard]] bool isHan(char32_t scalar);
/// True when some scalar of `text` is Han.
[[nodiscard]] bool containsHan(const QString& text);
/// Lower-cased runs of letters and combining marks, in order.
[[nodiscard]] QStringList letterTokens(const QString& text);
/// NFC, then lower-case toned pinyin letters become plain letters (u-umlaut forms become "v").
[[nodiscard]] QString foldingPinyinToneMarks(const QString& text);
/// Whether the letters of `fragment` reappear in `text` as consecutive tokens under any spacing. With
/// `allowingEnglishLoans`, a single-token match on an English loan word ("pinyin") does not count.
[[nodiscard]] bool containsResegmentedASCIISequence(const QString& text, const QString& fragment,
                                                    bool allowingEnglishLoans);
/// Alphanumeric runs joined by single spaces, optionally lower-cased.
[[nodiscard]] QString searchableWords(const QString& text, bool lowercase);
/// True when `text` is lower-case ASCII letter noise that neither pinyin nor English explains.
[[nodiscard]] bool isUnrecoverableASCII(const QString& text, bool shuangpin, const PinyinDetector& detector,
                                        const std::function<bool(const QString&)>& isEnglish);

} // namespace CommandTranslationCore

} // namespace quill
