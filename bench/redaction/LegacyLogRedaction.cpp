// The redaction of free text as it was before the hand-written scanners, kept for the benchmark only.
#include "LegacyLogRedaction.h"

#include "core/text/Regex.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quill::legacy {

namespace {

using text::Regex;

constexpr auto kMask = "***";

struct Rule {
    Regex pattern;
    QString replacement;
    /// A cheap necessary condition for a match; the pattern is skipped when it fails (long lines are
    /// common and most hold none of these shapes).
    bool (*mayMatch)(const QString&) = nullptr;
};

template <typename Predicate> bool hasRun(const QString& s, qsizetype length, Predicate inRun) {
    qsizetype run = 0;
    for (const QChar c : s) {
        run = inRun(c.unicode()) ? run + 1 : 0;
        if (run >= length) {
            return true;
        }
    }
    return false;
}

bool isHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
bool isUpperOrDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z');
}

// `pattern` matched without regard to case. ICU's case-insensitive mode is several times slower on long
// lines, so each ASCII letter outside a character class becomes a class of its case variants (with the
// Kelvin sign and long s, which fold to k and s). Classes and escapes are copied unchanged.
QString caseless(const char* pattern) {
    QString out;
    for (const char* p = pattern; *p; ++p) {
        const char c = *p;
        if (c == '\\' && p[1]) {
            out += QLatin1Char(c);
            out += QLatin1Char(*++p);
        } else if (c == '[') {
            for (; *p && *p != ']'; ++p) {
                out += QLatin1Char(*p);
                if (*p == '\\' && p[1]) {
                    out += QLatin1Char(*++p);
                }
            }
            out += QLatin1Char(']');
            if (!*p) {
                break;
            }
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            const QChar lower = QLatin1Char(static_cast<char>(c | 0x20));
            out += u'[';
            out += lower;
            out += lower.toUpper();
            if (lower == u'k') {
                out += QChar(0x212A);
            } else if (lower == u's') {
                out += QChar(0x017F);
            }
            out += u']';
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

// Token characters: ASCII letters and digits and . _ ~ + / = -
#define QUILL_TOKEN_CHARS "[A-Za-z0-9._~+/=\\-]"

QString foldAscii(const QString& s);

bool foldedContains(const QString& s, QLatin1String word) {
    return foldAscii(s).contains(word);
}

const std::array<Rule, 2>& leadingRules() {
    static const std::array<Rule, 2> rules{{
        {Regex(caseless("\\bBearer\\s+" QUILL_TOKEN_CHARS "+")), QStringLiteral("Bearer ***"),
         [](const QString& s) { return foldedContains(s, QLatin1String("bearer")); }},
        {Regex(caseless("\\b(?:token|installation[_ \\-]?token)\\s*[:=]\\s*" QUILL_TOKEN_CHARS "+")),
         QStringLiteral("token: ***"),
         [](const QString& s) { return foldedContains(s, QLatin1String("token")); }},
    }};
    return rules;
}

const std::array<Rule, 4>& trailingRules() {
    static const std::array<Rule, 4> rules{{
        // Secrets in URL queries.
        {Regex(caseless("([?&](?:key|api_key|token)=)[^&\\s]+")), QStringLiteral("$1***"),
         [](const QString& s) {
             const QString folded = foldAscii(s);
             return folded.contains(QLatin1String("key=")) || folded.contains(QLatin1String("token="));
         }},
        // Provider API keys of the three dialects (OpenAI-compatible and Anthropic "sk-…", Google "AIza…")
        // and JSON web tokens used as bearer credentials. Matched before the short-code rules so that no
        // segment of a key is masked on its own, leaving the rest of the key readable.
        {Regex(QStringLiteral("\\b(?:sk-[A-Za-z0-9_\\-]{8,}\\b|AIza[A-Za-z0-9_\\-]{30,}"
                              "|eyJ[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]{8,}\\.[A-Za-z0-9_\\-]*)")),
         QStringLiteral("***"),
         [](const QString& s) {
             return s.contains(QLatin1String("sk-")) || s.contains(QLatin1String("AIza")) ||
                    s.contains(QLatin1String("eyJ"));
         }},
        // SHA-256-sized hex digests.
        {Regex(QStringLiteral("\\b[0-9A-Fa-f]{64}\\b")), QStringLiteral("***"),
         [](const QString& s) { return hasRun(s, 64, isHexDigit); }},
        // Short upper-case codes and 8-digit numbers.
        {Regex(QStringLiteral("\\b[A-Z0-9]{8}\\b")), QStringLiteral("***"),
         [](const QString& s) { return hasRun(s, 8, isUpperOrDigit); }},
    }};
    return rules;
}

#undef QUILL_TOKEN_CHARS

// White space as the regular-expression dialect's \\s defines it: tab, line feed, form feed, carriage
// return and the Unicode separators.
bool isSpace(QChar c) {
    switch (c.unicode()) {
    case u'\t':
    case u'\n':
    case u'\f':
    case u'\r':
        return true;
    default:
        return c.category() == QChar::Separator_Space || c.category() == QChar::Separator_Line ||
               c.category() == QChar::Separator_Paragraph;
    }
}

// ASCII letters folded to lower case (with the Kelvin sign and long s, which fold to k and s); every
// other unit unchanged, so offsets stay those of the original text.
QString foldAscii(const QString& s) {
    QString folded = s;
    for (QChar& c : folded) {
        const char16_t u = c.unicode();
        if (u >= u'A' && u <= u'Z') {
            c = QChar(static_cast<char16_t>(u | 0x20));
        } else if (u == 0x212A) {
            c = QChar(u'k');
        } else if (u == 0x017F) {
            c = QChar(u's');
        }
    }
    return folded;
}

struct KeyMatch {
    qsizetype start = 0;
    qsizetype end = 0; // after the separator and the blanks around it
    bool token = false;
};

// A secret key name at `at`: authorization; api and key; secret; password; credential; device and
// fingerprint; model, alone or followed by name or id; token. Between two words at most one of _, blank
// or dash. Then an optional (possibly escaped) quote, blanks, a colon or equals sign and blanks.
// Written out by hand: the equivalent alternation costs a regular-expression engine ~30 µs per KB.
std::optional<KeyMatch> secretKeyAt(QStringView folded, qsizetype at) {
    const auto word = [&](qsizetype pos, QLatin1String w) -> qsizetype {
        return folded.mid(pos).startsWith(w) ? pos + w.size() : -1;
    };
    const auto pair = [&](qsizetype pos, QLatin1String first, QLatin1String second) -> qsizetype {
        const qsizetype mid = word(pos, first);
        if (mid < 0) {
            return -1;
        }
        const bool sep =
            mid < folded.size() && (folded[mid] == u'_' || folded[mid] == u' ' || folded[mid] == u'-');
        if (sep) {
            if (const qsizetype end = word(mid + 1, second); end >= 0) {
                return end;
            }
        }
        return word(mid, second);
    };
    const auto separator = [&](qsizetype pos) -> qsizetype {
        const qsizetype n = folded.size();
        if (pos + 1 < n && folded[pos] == u'\\' && (folded[pos + 1] == u'"' || folded[pos + 1] == u'\'')) {
            pos += 2;
        } else if (pos < n && (folded[pos] == u'"' || folded[pos] == u'\'')) {
            pos += 1;
        }
        while (pos < n && isSpace(folded[pos])) {
            ++pos;
        }
        if (pos >= n || (folded[pos] != u':' && folded[pos] != u'=')) {
            return -1;
        }
        ++pos;
        while (pos < n && isSpace(folded[pos])) {
            ++pos;
        }
        return pos;
    };
    const auto finish = [&](qsizetype keyEnd, bool token = false) -> std::optional<KeyMatch> {
        if (keyEnd < 0) {
            return std::nullopt;
        }
        const qsizetype end = separator(keyEnd);
        if (end < 0) {
            return std::nullopt;
        }
        return KeyMatch{at, end, token};
    };
    switch (folded[at].unicode()) {
    case u'a':
        if (auto m = finish(word(at, QLatin1String("authorization")))) {
            return m;
        }
        return finish(pair(at, QLatin1String("api"), QLatin1String("key")));
    case u's':
        return finish(word(at, QLatin1String("secret")));
    case u'p':
        return finish(word(at, QLatin1String("password")));
    case u'c':
        return finish(word(at, QLatin1String("credential")));
    case u'd':
        return finish(pair(at, QLatin1String("device"), QLatin1String("fingerprint")));
    case u'm':
        for (const auto suffix : {QLatin1String("name"), QLatin1String("id")}) {
            if (auto m = finish(pair(at, QLatin1String("model"), suffix))) {
                return m;
            }
        }
        return finish(word(at, QLatin1String("model")));
    case u't':
        return finish(word(at, QLatin1String("token")), true);
    default:
        return std::nullopt;
    }
}

bool endsUnquotedValue(QChar c) {
    return c == u'"' || c == u'\'' || c == u',' || c == u';' || c == u'}' || isSpace(c);
}

struct ValueExtent {
    qsizetype start = 0; // first character of the value (after any opening quote)
    qsizetype end = 0;   // one past its last character
    bool quoted = false;
};

// Where the value starting at `from` lies. A quoted value runs to its closing quote, escaped quotes
// included; a quote written escaped (JSON inside a JSON string) closes at the matching escaped quote.
// An unclosed quote masks to the end. An unquoted value stops at a quote, white space, , ; or }.
ValueExtent valueExtent(const QString& s, qsizetype from) {
    const qsizetype n = s.size();
    qsizetype i = from;
    const bool escapedOpen = i + 1 < n && s[i] == u'\\' && (s[i + 1] == u'"' || s[i + 1] == u'\'');
    const bool plainOpen = i < n && (s[i] == u'"' || s[i] == u'\'');
    if (!escapedOpen && !plainOpen) {
        qsizetype end = i;
        while (end < n && !endsUnquotedValue(s[end])) {
            ++end;
        }
        return {i, end, false};
    }
    const QChar quote = escapedOpen ? s[i + 1] : s[i];
    const qsizetype start = i + (escapedOpen ? 2 : 1);
    for (qsizetype j = start; j < n; ++j) {
        if (s[j] != quote) {
            continue;
        }
        qsizetype backslashes = 0;
        while (j - backslashes - 1 >= start && s[j - backslashes - 1] == u'\\') {
            ++backslashes;
        }
        // Plain quoting: an even run of backslashes leaves the quote unescaped. Escaped quoting: the
        // closing quote has one backslash of its own, plus pairs-of-pairs for literal backslashes.
        if (!escapedOpen && backslashes % 2 == 0) {
            return {start, j, true};
        }
        if (escapedOpen && backslashes % 4 == 1) {
            return {start, j - 1, true};
        }
    }
    return {start, n, true};
}

QString maskSecretValues(const QString& s) {
    const QString folded = foldAscii(s);
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    while (at < s.size()) {
        const auto key = secretKeyAt(folded, at);
        if (!key) {
            ++at;
            continue;
        }
        const auto value = valueExtent(s, key->end);
        // A bare token assignment was already rewritten by the token rule; only quoted token values
        // (which that rule cannot see) are masked here.
        if (value.end <= value.start || (key->token && !value.quoted)) {
            at = std::max(key->end, at + 1);
            continue;
        }
        out += QStringView(s).mid(copied, value.start - copied);
        out += QLatin1String(kMask);
        copied = value.end;
        at = value.end;
    }
    if (copied == 0) {
        return s;
    }
    out += QStringView(s).mid(copied);
    return out;
}

} // namespace

QString sanitizeText(const QString& text) {
    QString s = text;
    for (const auto& rule : leadingRules()) {
        if (!rule.mayMatch || rule.mayMatch(s)) {
            s = rule.pattern.replaceAll(s, rule.replacement);
        }
    }
    s = maskSecretValues(s);
    for (const auto& rule : trailingRules()) {
        if (!rule.mayMatch || rule.mayMatch(s)) {
            s = rule.pattern.replaceAll(s, rule.replacement);
        }
    }
    return s;
}

} // namespace quill::legacy
