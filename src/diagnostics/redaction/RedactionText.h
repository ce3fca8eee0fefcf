#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <vector>

/// What every redaction rule scans with: character classes, the ASCII-folded copy of the text and the
/// redactor that applies a rule's masks to both.
namespace quill::redaction {

constexpr auto kMask = "***";

// All rules are hand-written scanners over the text and one ASCII-folded copy of it, kept in step as
// masks are applied: regular expressions cost several times a JSON write of the same line.

// Classes of the ASCII characters, looked up once per character instead of compared range by range.
enum CharClass : std::uint8_t {
    kSpace = 1 << 0,
    kWord = 1 << 1, // letters, digits and _
    kToken = 1 << 2,
    kKey = 1 << 3,
    kHex = 1 << 4,
    kUpperOrDigit = 1 << 5,
    kBase64 = 1 << 6,
};

constexpr std::array<std::uint8_t, 128> kAsciiClasses = [] {
    std::array<std::uint8_t, 128> table{};
    for (int c = 0; c < 128; ++c) {
        const bool digit = c >= '0' && c <= '9';
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        const bool alnum = digit || lower || upper;
        std::uint8_t bits = 0;
        if (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ') {
            bits |= kSpace;
        }
        if (alnum || c == '_') {
            bits |= kWord;
        }
        if (alnum || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' || c == '-') {
            bits |= kToken;
        }
        if (alnum || c == '_' || c == '-') {
            bits |= kKey;
        }
        if (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) {
            bits |= kHex;
        }
        if (digit || upper) {
            bits |= kUpperOrDigit;
        }
        if (alnum || c == '+' || c == '/' || c == '-' || c == '_') {
            bits |= kBase64;
        }
        table[static_cast<std::size_t>(c)] = bits;
    }
    return table;
}();

inline bool asciiIs(char16_t c, std::uint8_t classes) {
    return c < 0x80 && (kAsciiClasses[c] & classes) != 0;
}

inline bool isSpace(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
        return (kAsciiClasses[u] & kSpace) != 0;
    }
    return c.category() == QChar::Separator_Space || c.category() == QChar::Separator_Line ||
           c.category() == QChar::Separator_Paragraph;
}

// A word character as regular-expression word boundaries see it.
inline bool isWordChar(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80) {
        return (kAsciiClasses[u] & kWord) != 0;
    }
    return c.isLetterOrNumber() || c.isMark() || c.isSurrogate();
}

inline bool isTokenChar(char16_t c) {
    return asciiIs(c, kToken);
}

inline bool isKeyChar(char16_t c) {
    return asciiIs(c, kKey);
}

inline bool isHexDigit(char16_t c) {
    return asciiIs(c, kHex);
}

inline bool isUpperOrDigit(char16_t c) {
    return asciiIs(c, kUpperOrDigit);
}

inline bool isBase64Char(char16_t c) {
    return asciiIs(c, kBase64);
}

// ASCII letters folded to lower case (with the Kelvin sign and long s, which fold to k and s); every
// other unit unchanged, so offsets stay those of the original text. Inline: called out of line, it
// cost the whole redaction a few per cent (bench/RedactionBench).
[[nodiscard]] inline QString foldAscii(const QString& s) {
    const qsizetype n = s.size();
    QString folded(n, Qt::Uninitialized);
    const auto* __restrict in = reinterpret_cast<const char16_t*>(s.constData());
    auto* __restrict out = reinterpret_cast<char16_t*>(folded.data());
    unsigned beyond = 0; // any unit from U+0100 on: only then can the two signs be there
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned u = in[i];
        beyond |= u >> 8;
        out[i] = static_cast<char16_t>(u - u'A' < 26u ? (u | 0x20u) : u);
    }
    if (beyond != 0) {
        for (qsizetype i = 0; i < n; ++i) {
            if (out[i] == 0x212A) {
                out[i] = u'k';
            } else if (out[i] == 0x017F) {
                out[i] = u's';
            }
        }
    }
    return folded;
}

/// Whether `word` (ASCII) stands in `s` at `at`, unit by unit; a library compare costs more per call than
/// the few units it looks at.
inline bool asciiAt(QStringView s, qsizetype at, QLatin1StringView word) {
    if (at < 0 || at + word.size() > s.size()) {
        return false;
    }
    const QChar* p = s.data() + at;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (p[i].unicode() != static_cast<unsigned char>(word[i].toLatin1())) {
            return false;
        }
    }
    return true;
}

/// The first place from `from` where `word` (ASCII) stands in `s`, found by a vectorised search for its
/// character at `anchor` (the rarest in ordinary text) and a unit-by-unit compare around it; -1 if none.
inline qsizetype findAscii(QStringView s, QLatin1StringView word, qsizetype from, qsizetype anchor = 0) {
    const QChar key = QLatin1Char(word[anchor]);
    for (qsizetype hit = s.indexOf(key, from + anchor); hit >= 0; hit = s.indexOf(key, hit + 1)) {
        if (asciiAt(s, hit - anchor, word)) {
            return hit - anchor;
        }
    }
    return -1;
}

/// The text and its folded copy, with the masks found by one scan applied to both at the end of it.
class Redactor {
public:
    explicit Redactor(const QString& text)
        : m_s(text)
        , m_f(foldAscii(text)) {}

    [[nodiscard]] const QString& text() const { return m_s; }
    [[nodiscard]] QStringView folded() const { return m_f; }
    [[nodiscard]] qsizetype size() const { return m_s.size(); }

    /// Replaces [start, end) by `replacement` (ASCII); edits must come in increasing, disjoint order.
    void replace(qsizetype start, qsizetype end, QLatin1StringView replacement) {
        m_edits.push_back({start, end, replacement});
    }
    void apply() {
        if (m_edits.empty()) {
            return;
        }
        QString s;
        QString f;
        s.reserve(m_s.size());
        f.reserve(m_s.size());
        qsizetype copied = 0;
        for (const auto& edit : m_edits) {
            s += QStringView(m_s).sliced(copied, edit.start - copied);
            f += QStringView(m_f).sliced(copied, edit.start - copied);
            s += edit.replacement;
            f += foldAscii(QString(edit.replacement));
            copied = edit.end;
        }
        s += QStringView(m_s).sliced(copied);
        f += QStringView(m_f).sliced(copied);
        m_s = std::move(s);
        m_f = std::move(f);
        m_edits.clear();
    }

    [[nodiscard]] bool startsWith(qsizetype at, QLatin1StringView word) const {
        return asciiAt(m_f, at, word);
    }
    /// Where a regular-expression word boundary would allow a word to start at `at`.
    [[nodiscard]] bool boundaryBefore(qsizetype at) const {
        // "%20" (an encoded blank) counts as a separator too.
        return at == 0 || !isWordChar(m_f[at - 1]) ||
               (at >= 3 && startsWith(at - 3, QLatin1StringView("%20")));
    }
    [[nodiscard]] bool boundaryAfter(qsizetype at) const { return at >= m_f.size() || !isWordChar(m_f[at]); }
    /// The end of blanks from `at` (plain or percent-encoded).
    [[nodiscard]] qsizetype skipSpaces(qsizetype at) const {
        for (;;) {
            if (at < m_f.size() && isSpace(m_f[at])) {
                ++at;
            } else if (startsWith(at, QLatin1StringView("%20"))) {
                at += 3;
            } else {
                return at;
            }
        }
    }
    /// A colon or equals sign at `at` (also fullwidth or percent-encoded): the position after it, or -1.
    [[nodiscard]] qsizetype assignment(qsizetype at) const {
        if (at < m_f.size()) {
            const char16_t c = m_f[at].unicode();
            if (c == u':' || c == u'=' || c == 0xFF1A || c == 0xFF1D) {
                return at + 1;
            }
        }
        if (startsWith(at, QLatin1StringView("%3a")) || startsWith(at, QLatin1StringView("%3d"))) {
            return at + 3;
        }
        return -1;
    }

private:
    struct Edit {
        qsizetype start;
        qsizetype end;
        QLatin1StringView replacement;
    };
    QString m_s;
    QString m_f;
    std::vector<Edit> m_edits;
};

} // namespace quill::redaction
