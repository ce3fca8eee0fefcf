#include "core/text/Text.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace quill::text {

namespace {

const UChar* icuChars(const QString& s) {
    return reinterpret_cast<const UChar*>(s.utf16());
}

int32_t icuLength(const QString& s) {
    return static_cast<int32_t>(s.size());
}

/// Read-only ICU view of a QString's buffer; the QString must outlive it.
icu::UnicodeString aliasOf(const QString& s) {
    return icu::UnicodeString(false, icuChars(s), icuLength(s));
}

QString fromIcu(const icu::UnicodeString& u) {
    return QString(reinterpret_cast<const QChar*>(u.getBuffer()), u.length());
}

enum class BreakKind { Grapheme, Sentence };

/// Break iterators are costly to create and not thread-safe: one per thread and kind.
icu::BreakIterator* breakIterator(BreakKind kind) {
    thread_local std::unique_ptr<icu::BreakIterator> graphemes;
    thread_local std::unique_ptr<icu::BreakIterator> sentences;
    auto& slot = kind == BreakKind::Grapheme ? graphemes : sentences;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(kind == BreakKind::Grapheme
                       ? icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status)
                       : icu::BreakIterator::createSentenceInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            slot.reset();
    }
    return slot.get();
}

/// Calls `onBoundary(offset)` for every boundary of `s` after 0, in order.
template <typename F> void forEachBoundary(BreakKind kind, const QString& s, F&& onBoundary) {
    if (s.isEmpty())
        return;
    icu::BreakIterator* it = breakIterator(kind);
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUChars(&ut, icuChars(s), s.size(), &status);
    if (it)
        it->setText(&ut, status);
    if (!it || U_FAILURE(status)) {
        // No ICU data: treat the whole text as one unit rather than failing.
        utext_close(&ut);
        onBoundary(s.size());
        return;
    }
    it->first();
    for (int32_t b = it->next(); b != icu::BreakIterator::DONE; b = it->next())
        onBoundary(static_cast<qsizetype>(b));
    // The iterator keeps a shallow view of `s`; it is never read again before the next setText.
    utext_close(&ut);
}

constexpr char16_t kReplacement = 0xFFFD;

struct Range {
    char32_t first;
    char32_t last;
};

constexpr std::array<Range, 14> kHanRanges{{
    {0x2E80, 0x2FD5},
    {0x3005, 0x3005},
    {0x3007, 0x3007},
    {0x3021, 0x3029},
    {0x3038, 0x303B},
    {0x31C0, 0x31E3},
    {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},
    {0xF900, 0xFAFF},
    {0x16FE2, 0x16FE3},
    {0x20000, 0x2A6DF},
    {0x2A700, 0x2EE5F},
    {0x2F800, 0x2FA1F},
    {0x30000, 0x323AF},
}};

/// Walks the scalars of `s`; lone surrogates are reported as U+FFFD.
template <typename F> bool anyScalar(const QString& s, F&& pred) {
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = s.at(i).unicode();
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s.at(i + 1).unicode())) {
            c = QChar::surrogateToUcs4(u, s.at(i + 1).unicode());
            ++i;
        } else if (QChar::isSurrogate(u)) {
            c = kReplacement;
        }
        if (pred(c))
            return true;
    }
    return false;
}

/// Scalar at `i` (forward) or ending at `i` (backward), with its width in UTF-16 units.
std::pair<char32_t, qsizetype> scalarAt(const QString& s, qsizetype i) {
    const char16_t u = s.at(i).unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() && QChar::isLowSurrogate(s.at(i + 1).unicode()))
        return {QChar::surrogateToUcs4(u, s.at(i + 1).unicode()), 2};
    return {QChar::isSurrogate(u) ? char32_t{kReplacement} : char32_t{u}, 1};
}

std::pair<char32_t, qsizetype> scalarBefore(const QString& s, qsizetype end) {
    const char16_t u = s.at(end - 1).unicode();
    if (QChar::isLowSurrogate(u) && end >= 2 && QChar::isHighSurrogate(s.at(end - 2).unicode()))
        return {QChar::surrogateToUcs4(s.at(end - 2).unicode(), u), 2};
    return {QChar::isSurrogate(u) ? char32_t{kReplacement} : char32_t{u}, 1};
}

} // namespace

QList<qsizetype> graphemeBoundaries(const QString& s) {
    QList<qsizetype> result{0};
    forEachBoundary(BreakKind::Grapheme, s, [&](qsizetype b) { result.append(b); });
    return result;
}

namespace {

qsizetype stepGrapheme(const QString& s, qsizetype offset, bool forward) {
    const qsizetype end = s.size();
    offset = std::clamp<qsizetype>(offset, 0, end);
    if (forward ? offset == end : offset == 0)
        return offset;
    icu::BreakIterator* it = breakIterator(BreakKind::Grapheme);
    UErrorCode status = U_ZERO_ERROR;
    UText ut = UTEXT_INITIALIZER;
    utext_openUChars(&ut, icuChars(s), s.size(), &status);
    if (it)
        it->setText(&ut, status);
    int32_t b = icu::BreakIterator::DONE;
    if (it && U_SUCCESS(status)) {
        const auto at = static_cast<int32_t>(offset);
        b = forward ? it->following(at) : it->preceding(at);
    }
    utext_close(&ut);
    if (b == icu::BreakIterator::DONE)
        return forward ? end : 0;
    return static_cast<qsizetype>(b);
}

} // namespace

qsizetype nextGraphemeBoundary(const QString& s, qsizetype offset) {
    return stepGrapheme(s, offset, true);
}

qsizetype previousGraphemeBoundary(const QString& s, qsizetype offset) {
    return stepGrapheme(s, offset, false);
}

QStringList graphemes(const QString& s) {
    QStringList result;
    qsizetype start = 0;
    forEachBoundary(BreakKind::Grapheme, s, [&](qsizetype b) {
        result.append(s.sliced(start, b - start));
        start = b;
    });
    return result;
}

qsizetype graphemeCount(const QString& s) {
    qsizetype count = 0;
    forEachBoundary(BreakKind::Grapheme, s, [&](qsizetype) { ++count; });
    return count;
}

QString graphemePrefix(const QString& s, qsizetype count) {
    if (count <= 0)
        return {};
    const QList<qsizetype> b = graphemeBoundaries(s);
    return count >= b.size() - 1 ? s : s.first(b.at(count));
}

QString graphemeSuffix(const QString& s, qsizetype count) {
    if (count <= 0)
        return {};
    const QList<qsizetype> b = graphemeBoundaries(s);
    return count >= b.size() - 1 ? s : s.sliced(b.at(b.size() - 1 - count));
}

QString dropLastGraphemes(const QString& s, qsizetype count) {
    if (count <= 0)
        return s;
    const QList<qsizetype> b = graphemeBoundaries(s);
    return count >= b.size() - 1 ? QString() : s.first(b.at(b.size() - 1 - count));
}

QString nfc(const QString& s) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return s;
    const icu::UnicodeString in = aliasOf(s);
    if (n->isNormalized(in, status) && U_SUCCESS(status))
        return s;
    status = U_ZERO_ERROR;
    const icu::UnicodeString out = n->normalize(in, status);
    return U_SUCCESS(status) ? fromIcu(out) : s;
}

std::u32string scalars(const QString& s) {
    std::u32string out;
    out.reserve(static_cast<size_t>(s.size()));
    (void)anyScalar(s, [&](char32_t c) {
        out.push_back(c);
        return false;
    });
    return out;
}

QString fromScalars(const std::u32string& s) {
    QString out;
    out.reserve(static_cast<qsizetype>(s.size()));
    for (char32_t c : s) {
        const bool valid = c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF);
        const char32_t v = valid ? c : char32_t{kReplacement};
        if (QChar::requiresSurrogates(v)) {
            out.append(QChar(QChar::highSurrogate(v)));
            out.append(QChar(QChar::lowSurrogate(v)));
        } else {
            out.append(QChar(static_cast<char16_t>(v)));
        }
    }
    return out;
}

int generalCategory(char32_t c) {
    return u_charType(static_cast<UChar32>(c));
}

bool isLetter(char32_t c) {
    if (c < 0x80) { // the key path asks per typed key: ASCII without the property lookup
        const char32_t lower = c | 0x20U;
        return lower >= U'a' && lower <= U'z';
    }
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool isDecimalDigit(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isPunctuation(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_P_MASK) != 0;
}

bool isSymbol(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_S_MASK) != 0;
}

bool isHan(char32_t c) {
    return std::any_of(kHanRanges.begin(), kHanRanges.end(),
                       [c](const Range& r) { return c >= r.first && c <= r.last; });
}

bool containsHan(const QString& s) {
    return anyScalar(s, [](char32_t c) { return isHan(c); });
}

bool isWhitespace(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE) != 0;
}

bool isNewline(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isInlineWhitespace(char32_t c) {
    return isWhitespace(c) && !isNewline(c);
}

QString trimmed(const QString& s) {
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end) {
        const auto [c, width] = scalarAt(s, start);
        if (!isWhitespace(c))
            break;
        start += width;
    }
    while (end > start) {
        const auto [c, width] = scalarBefore(s, end);
        if (!isWhitespace(c))
            break;
        end -= width;
    }
    return start == 0 && end == s.size() ? s : s.sliced(start, end - start);
}

int compareScalars(const QString& a, const QString& b) {
    const int32_t r = u_strCompare(icuChars(a), icuLength(a), icuChars(b), icuLength(b), true);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

QString lowerRoot(const QString& s) {
    icu::UnicodeString u(icuChars(s), icuLength(s));
    return fromIcu(u.toLower(icu::Locale::getRoot()));
}

QString upperRoot(const QString& s) {
    icu::UnicodeString u(icuChars(s), icuLength(s));
    return fromIcu(u.toUpper(icu::Locale::getRoot()));
}

QList<std::pair<qsizetype, qsizetype>> sentenceRanges(const QString& s) {
    QList<std::pair<qsizetype, qsizetype>> result;
    qsizetype start = 0;
    forEachBoundary(BreakKind::Sentence, s, [&](qsizetype b) {
        result.append({start, b});
        start = b;
    });
    return result;
}

} // namespace quill::text
