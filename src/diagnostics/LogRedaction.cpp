#include "diagnostics/LogRedaction.h"

#include "core/text/KnownSecrets.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quill {

namespace {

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
// other unit unchanged, so offsets stay those of the original text.
QString foldAscii(const QString& s) {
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
bool asciiAt(QStringView s, qsizetype at, QLatin1StringView word) {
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
qsizetype findAscii(QStringView s, QLatin1StringView word, qsizetype from, qsizetype anchor = 0) {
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

// Secrets the process holds, masked wherever they appear.
void maskKnownSecrets(QString& s) {
    for (const auto& secret : KnownSecrets::values()) {
        s.replace(secret, QLatin1String(kMask));
    }
}

// A PEM marker line ("-----BEGIN <label>-----" or END) whose label names a private key, found in the
// folded text from `from`: its start and end, or nothing.
struct Marker {
    qsizetype start;
    qsizetype end;
};
std::optional<Marker> privateKeyMarker(QStringView folded, QStringView word, qsizetype from) {
    constexpr qsizetype kLongestLabel = 40;
    for (qsizetype at = folded.indexOf(word, from); at >= 0; at = folded.indexOf(word, at + 1)) {
        const qsizetype labelStart = at + word.size();
        const qsizetype close = folded.indexOf(u"-----", labelStart);
        if (close < 0) {
            return std::nullopt;
        }
        const QStringView label = folded.sliced(labelStart, close - labelStart);
        if (label.size() <= kLongestLabel && label.contains(u"private key") && !label.contains(u'\n')) {
            return Marker{at, close + 5};
        }
    }
    return std::nullopt;
}

// Private key blocks, BEGIN line to END line, also across entries (`continuation`): "***".
void maskPrivateKeys(QString& s, LogRedaction::Continuation& continuation) {
    // Both markers begin with five dashes: a line without them is no marker line and needs no folding.
    if (findAscii(s, QLatin1StringView("-----"), 0) < 0) {
        if (continuation.privateKeyEntries > 0) {
            if (++continuation.privateKeyEntries > LogRedaction::kMaximumPrivateKeyEntries) {
                continuation.privateKeyEntries = 0;
                return;
            }
            s = QString::fromLatin1(kMask);
        }
        return;
    }
    const QString folded = foldAscii(s);
    QString out;
    qsizetype copied = 0;
    qsizetype at = 0;
    if (continuation.privateKeyEntries > 0) {
        const auto end = privateKeyMarker(folded, u"-----end ", 0);
        if (!end) {
            if (++continuation.privateKeyEntries > LogRedaction::kMaximumPrivateKeyEntries) {
                continuation.privateKeyEntries = 0;
                return;
            }
            s = QString::fromLatin1(kMask);
            return;
        }
        continuation.privateKeyEntries = 0;
        out += QLatin1String(kMask);
        copied = at = end->end;
    }
    while (const auto begin = privateKeyMarker(folded, u"-----begin ", at)) {
        out += QStringView(s).sliced(copied, begin->start - copied);
        out += QLatin1String(kMask);
        const auto end = privateKeyMarker(folded, u"-----end ", begin->end);
        if (!end) {
            continuation.privateKeyEntries = 1;
            s = out;
            return;
        }
        copied = at = end->end;
    }
    if (copied > 0) {
        out += QStringView(s).sliced(copied);
        s = out;
    }
}

// The password of a command line's user option ("curl -u user:password", "--user user:password",
// "--user=user:password", quoted or not): "-u user:***".
void maskCommandLineUsers(Redactor& r) {
    const auto s = QStringView(r.text());
    const qsizetype n = s.size();
    for (qsizetype at = findAscii(s, QLatin1StringView("-u"), 0); at >= 0;
         at = findAscii(s, QLatin1StringView("-u"), at + 1)) {
        qsizetype optionStart = at;
        qsizetype optionEnd = at + 2;
        bool attachedValue = false;
        if (at > 0 && s[at - 1] == u'-') {
            if (!asciiAt(s, at - 1, QLatin1StringView("--user"))) {
                continue;
            }
            optionStart = at - 1;
            optionEnd = at + 5;
            attachedValue = optionEnd < n && s[optionEnd] == u'=';
        }
        if (optionStart > 0 && !isSpace(s[optionStart - 1]) && s[optionStart - 1] != u'"' &&
            s[optionStart - 1] != u'\'') {
            continue;
        }
        qsizetype value = optionEnd + (attachedValue ? 1 : 0);
        if (!attachedValue) {
            while (value < n && isSpace(s[value])) {
                ++value;
            }
            if (value == optionEnd) {
                continue;
            }
        }
        QChar quote;
        if (value < n && (s[value] == u'"' || s[value] == u'\'')) {
            quote = s[value++];
        }
        qsizetype colon = value;
        while (colon < n && s[colon] != u':' && !isSpace(s[colon]) && s[colon] != u'"' && s[colon] != u'\'') {
            ++colon;
        }
        if (colon >= n || s[colon] != u':') {
            continue;
        }
        qsizetype end = colon + 1;
        while (end < n &&
               (quote.isNull() ? !isSpace(s[end]) && s[end] != u'"' && s[end] != u'\'' : s[end] != quote)) {
            ++end;
        }
        if (end > colon + 1) {
            r.replace(colon + 1, end, QLatin1StringView(kMask));
            at = end - 1;
        }
    }
    r.apply();
}

// "Bearer" at a word boundary, blanks, then a credential (token characters, plus the colon of
// "user:password" pairs and the percent signs of an encoded one): "Bearer ***".
void maskBearer(Redactor& r) {
    const auto f = r.folded();
    for (qsizetype at = findAscii(f, QLatin1StringView("bearer"), 0); at >= 0;
         at = findAscii(f, QLatin1StringView("bearer"), at + 1)) {
        if (!r.boundaryBefore(at)) {
            continue;
        }
        const qsizetype start = r.skipSpaces(at + 6);
        if (start == at + 6) {
            continue;
        }
        qsizetype end = start;
        while (end < f.size() && (isTokenChar(f[end].unicode()) || f[end] == u':' || f[end] == u'%')) {
            ++end;
        }
        if (end > start) {
            r.replace(at, end, QLatin1StringView("Bearer ***"));
            at = end - 1;
        }
    }
    r.apply();
}

// "token" or "installation token" (one _, blank or dash between) at a word boundary, an assignment and a
// bare value of token characters: "token: ***".
void maskTokenAssignments(Redactor& r) {
    const auto f = r.folded();
    for (qsizetype at = findAscii(f, QLatin1StringView("token"), 0, 2); at >= 0;
         at = findAscii(f, QLatin1StringView("token"), at + 1, 2)) {
        qsizetype keyStart = at;
        if (at >= 12 && r.startsWith(at - 12, QLatin1StringView("installation")) &&
            r.boundaryBefore(at - 12)) {
            keyStart = at - 12;
        } else if (at >= 13 && r.startsWith(at - 13, QLatin1StringView("installation")) &&
                   (f[at - 1] == u'_' || f[at - 1] == u' ' || f[at - 1] == u'-') &&
                   r.boundaryBefore(at - 13)) {
            keyStart = at - 13;
        } else if (!r.boundaryBefore(at)) {
            continue;
        }
        const qsizetype sign = r.assignment(r.skipSpaces(at + 5));
        if (sign < 0) {
            continue;
        }
        const qsizetype start = r.skipSpaces(sign);
        qsizetype end = start;
        while (end < f.size() && isTokenChar(f[end].unicode())) {
            ++end;
        }
        if (end > start) {
            r.replace(keyStart, end, QLatin1StringView("token: ***"));
            at = end - 1;
        }
    }
    r.apply();
}

enum class KeyKind { plain, authorization, cookie, token, boundToken };

struct KeyMatch {
    qsizetype end = 0; // after the separator and the blanks around it
    KeyKind kind = KeyKind::plain;
};

// The opening quote at `at`, written plain or escaped any number of times (JSON inside JSON): the number
// of backslashes before it, or -1 when there is none.
qsizetype quoteAt(QStringView s, qsizetype at, qsizetype* after = nullptr) {
    qsizetype i = at;
    while (i < s.size() && s[i] == u'\\') {
        ++i;
    }
    if (i < s.size() && (s[i] == u'"' || s[i] == u'\'')) {
        if (after) {
            *after = i + 1;
        }
        return i - at;
    }
    return -1;
}

// A secret key name at `at` (also inside longer words): authorization; api and key; private and key;
// secret, password and credential (each also with more identifier characters after it, as in
// secret_key); device and fingerprint; model, alone or followed by name or id; token; cookie; the Chinese
// words for password, secret key and token. Between two words at most one of _, blank or dash. Then an
// optional quote, blanks, an assignment and blanks.
std::optional<KeyMatch> secretKeyAt(const Redactor& r, qsizetype at) {
    const auto f = r.folded();
    const auto word = [&](qsizetype pos, QLatin1StringView w) -> qsizetype {
        return r.startsWith(pos, w) ? pos + w.size() : -1;
    };
    const auto pair = [&](qsizetype pos, QLatin1StringView first, QLatin1StringView second) -> qsizetype {
        const qsizetype mid = word(pos, first);
        if (mid < 0) {
            return -1;
        }
        if (mid < f.size() && (f[mid] == u'_' || f[mid] == u' ' || f[mid] == u'-')) {
            if (const qsizetype end = word(mid + 1, second); end >= 0) {
                return end;
            }
        }
        return word(mid, second);
    };
    const auto identifierTail = [&](qsizetype pos) {
        while (pos >= 0 && pos < f.size() && isKeyChar(f[pos].unicode())) {
            ++pos;
        }
        return pos;
    };
    const auto finish = [&](qsizetype keyEnd, KeyKind kind = KeyKind::plain) -> std::optional<KeyMatch> {
        if (keyEnd < 0) {
            return std::nullopt;
        }
        qsizetype pos = keyEnd;
        qsizetype afterQuote = 0;
        if (quoteAt(f, pos, &afterQuote) >= 0) {
            pos = afterQuote;
        }
        const qsizetype sign = r.assignment(r.skipSpaces(pos));
        if (sign < 0) {
            return std::nullopt;
        }
        return KeyMatch{r.skipSpaces(sign), kind};
    };
    switch (f[at].unicode()) {
    case u'a':
        if (auto m = finish(word(at, QLatin1StringView("authorization")), KeyKind::authorization)) {
            return m;
        }
        return finish(pair(at, QLatin1StringView("api"), QLatin1StringView("key")));
    case u's':
        return finish(identifierTail(word(at, QLatin1StringView("secret"))));
    case u'p':
        if (auto m = finish(identifierTail(word(at, QLatin1StringView("password"))))) {
            return m;
        }
        // Also private_key_id (a service account's key identifier).
        return finish(identifierTail(pair(at, QLatin1StringView("private"), QLatin1StringView("key"))));
    case u'c':
        if (auto m = finish(identifierTail(word(at, QLatin1StringView("credential"))))) {
            return m;
        }
        return finish(word(at, QLatin1StringView("cookie")), KeyKind::cookie);
    case u'd':
        return finish(pair(at, QLatin1StringView("device"), QLatin1StringView("fingerprint")));
    case u'm':
        for (const auto suffix : {QLatin1StringView("name"), QLatin1StringView("id")}) {
            if (auto m = finish(pair(at, QLatin1StringView("model"), suffix))) {
                return m;
            }
        }
        return finish(word(at, QLatin1StringView("model")));
    case u't':
        return finish(word(at, QLatin1StringView("token")),
                      r.boundaryBefore(at) ? KeyKind::boundToken : KeyKind::token);
    case u'密':
        if (at + 1 < f.size() && (f[at + 1] == u'码' || f[at + 1] == u'钥')) {
            return finish(at + 2);
        }
        return std::nullopt;
    case u'令':
        return at + 1 < f.size() && f[at + 1] == u'牌' ? finish(at + 2) : std::nullopt;
    default:
        return std::nullopt;
    }
}

bool endsUnquotedValue(QChar c) {
    switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u',':
    case u';':
    case u'}':
    case 0xFF0C: // fullwidth comma
    case 0xFF1B: // fullwidth semicolon
    case 0x3001: // ideographic comma
    case 0x3002: // ideographic full stop
        return true;
    default:
        return isSpace(c);
    }
}

struct ValueExtent {
    qsizetype start = 0; // first character of the value (after any opening quote)
    qsizetype end = 0;   // one past its last character
    bool quoted = false;
};

// Where the value starting at `from` lies. A quoted value runs to its closing quote: for a quote written
// with k backslashes (k = 0 plain, 1 inside a JSON string, 3 inside one escaped twice), the first quote
// after k backslashes plus any whole number of escaped-backslash groups of that depth. An unclosed quote
// masks to the end. An unquoted value stops at a quote, white space, , ; or }; a cookie
// header's runs to the end of the line.
ValueExtent valueExtent(const Redactor& r, qsizetype from, KeyKind kind) {
    const auto s = QStringView(r.text());
    const qsizetype n = s.size();
    qsizetype start = 0;
    const qsizetype depth = quoteAt(s, from, &start);
    if (depth < 0) {
        qsizetype end = from;
        if (kind == KeyKind::cookie) {
            while (end < n && s[end] != u'\n' && s[end] != u'\r' && s[end] != u'"' && s[end] != u'}') {
                ++end;
            }
        } else {
            while (end < n && !endsUnquotedValue(s[end])) {
                ++end;
            }
        }
        return {from, end, false};
    }
    const QChar quote = s[start - 1];
    const qsizetype period = 2 * (depth + 1);
    for (qsizetype j = start; j < n; ++j) {
        if (s[j] != quote) {
            continue;
        }
        qsizetype backslashes = 0;
        while (j - backslashes - 1 >= start && s[j - backslashes - 1] == u'\\') {
            ++backslashes;
        }
        if (backslashes >= depth && (backslashes - depth) % period == 0) {
            return {start, j - depth, true};
        }
    }
    return {start, n, true};
}

void maskSecretValues(Redactor& r) {
    const auto f = r.folded();
    qsizetype at = 0;
    while (at < f.size()) {
        const auto key = secretKeyAt(r, at);
        if (!key) {
            ++at;
            continue;
        }
        auto value = valueExtent(r, key->end, key->kind);
        // A bare assignment to a token key of its own was rewritten by the token rule already.
        if (value.end <= value.start || (key->kind == KeyKind::boundToken && !value.quoted)) {
            at = std::max(key->end, at + 1);
            continue;
        }
        r.replace(value.start, value.end, QLatin1StringView(kMask));
        at = value.end;
        // An authorization scheme is followed by its credential: both go.
        if (key->kind == KeyKind::authorization && !value.quoted) {
            const qsizetype next = r.skipSpaces(value.end);
            qsizetype end = next;
            while (next > value.end && end < f.size() &&
                   (isTokenChar(f[end].unicode()) || f[end] == u':' || f[end] == u'%' || f[end] == u'*')) {
                ++end;
            }
            if (end > next) {
                r.replace(next, end, QLatin1StringView(kMask));
                at = end;
            }
        }
    }
    r.apply();
}

constexpr std::array<const char16_t*, 6> kSecretParameterFragments{u"token",     u"secret",     u"password",
                                                                   u"signature", u"credential", u"passwd"};

// Secret parameters of a URL query (also percent-encoded; names below): the value up to the next
// parameter or blank.
void maskQuerySecrets(Redactor& r) {
    const auto f = r.folded();
    const auto parameterStart = [&](qsizetype at) -> qsizetype {
        if (f[at] == u'?' || f[at] == u'&') {
            return at + 1;
        }
        if (r.startsWith(at, QLatin1StringView("%3f")) || r.startsWith(at, QLatin1StringView("%26"))) {
            return at + 3;
        }
        return -1;
    };
    for (qsizetype at = 0; at < f.size(); ++at) {
        const char16_t c = f[at].unicode();
        if (c != u'?' && c != u'&' && c != u'%') {
            continue;
        }
        const qsizetype name = parameterStart(at);
        if (name < 0) {
            continue;
        }
        // The parameter's name: key, or any name ending in key (access_key, x-api-key) or holding token,
        // secret, password, signature or credential, or sig.
        qsizetype nameEnd = name;
        while (nameEnd < f.size() && (isKeyChar(f[nameEnd].unicode()) || f[nameEnd] == u'.')) {
            ++nameEnd;
        }
        qsizetype sign = -1;
        if (nameEnd < f.size() && f[nameEnd] == u'=') {
            sign = nameEnd + 1;
        } else if (r.startsWith(nameEnd, QLatin1StringView("%3d"))) {
            sign = nameEnd + 3;
        }
        const QStringView parameter = f.sliced(name, nameEnd - name);
        const bool secret =
            parameter.endsWith(u"key") || parameter == u"sig" || // a shared access signature
            std::any_of(kSecretParameterFragments.begin(), kSecretParameterFragments.end(),
                        [&parameter](const char16_t* fragment) { return parameter.contains(fragment); });
        if (!secret) {
            continue;
        }
        if (sign < 0) {
            continue;
        }
        qsizetype end = sign;
        while (end < f.size() && f[end] != u'&' && !isSpace(f[end]) &&
               !r.startsWith(end, QLatin1StringView("%26")) && !r.startsWith(end, QLatin1StringView("%20"))) {
            ++end;
        }
        if (end > sign) {
            r.replace(sign, end, QLatin1StringView(kMask));
            at = end - 1;
        }
    }
    r.apply();
}

// The password of a URL's user information ("scheme://user:password@host"), also with its slashes
// JSON-escaped any number of times: "scheme://user:***@host".
void maskUrlPasswords(Redactor& r) {
    const auto s = QStringView(r.text());
    const qsizetype n = s.size();
    // Past "//" (each slash possibly escaped by backslashes) after the colon at `at`, or -1.
    const auto afterSlashes = [&](qsizetype at) -> qsizetype {
        qsizetype i = at + 1;
        for (int slash = 0; slash < 2; ++slash) {
            while (i < n && s[i] == u'\\') {
                ++i;
            }
            if (i >= n || s[i] != u'/') {
                return -1;
            }
            ++i;
        }
        return i;
    };
    for (qsizetype at = s.indexOf(u':'); at >= 0; at = s.indexOf(u':', at + 1)) {
        const qsizetype start = afterSlashes(at);
        if (start < 0) {
            continue;
        }
        qsizetype colon = -1;
        qsizetype end = start;
        for (; end < n; ++end) {
            const QChar c = s[end];
            if (c == u'@' || c == u'/' || c == u'\\' || c == u'?' || c == u'#' || c == u'"' || c == u'\'' ||
                c == u'<' || c == u'>' || isSpace(c)) {
                break;
            }
            if (c == u':' && colon < 0) {
                colon = end;
            }
        }
        if (end < n && s[end] == u'@' && colon >= 0 && end > colon + 1) {
            r.replace(colon + 1, end, QLatin1StringView(kMask));
        }
        at = end - 1 > at ? end - 1 : at;
    }
    r.apply();
}

qsizetype keyRunEnd(QStringView s, qsizetype from) {
    while (from < s.size() && isKeyChar(s[from].unicode())) {
        ++from;
    }
    return from;
}

bool boundaryAfter(QStringView s, qsizetype at) {
    return at >= s.size() || !isWordChar(s[at]);
}

// The end of a provider API key ("sk-…" also with its dash JSON-escaped, other vendors' prefixes, Slack's
// "xoxb-"/"xoxp-", Google's "AIza…") or a JSON web token starting at `at` (a word boundary), or -1.
qsizetype providerKeyEnd(QStringView s, QStringView folded, qsizetype at) {
    struct Prefix {
        QLatin1StringView text;
        qsizetype minimumBody;
    };
    static constexpr std::array<Prefix, 14> kPrefixes{{
        {QLatin1StringView("sk-"), 8},
        {QLatin1StringView("sk\\u002d"), 8},
        {QLatin1StringView("sk_"), 16},
        {QLatin1StringView("gsk_"), 16},
        {QLatin1StringView("xai-"), 16},
        {QLatin1StringView("xoxb-"), 10},
        {QLatin1StringView("xoxp-"), 10},
        {QLatin1StringView("pplx-"), 16},
        {QLatin1StringView("nvapi-"), 16},
        {QLatin1StringView("hf_"), 16},
        {QLatin1StringView("ghp_"), 16},
        {QLatin1StringView("github_pat_"), 16},
        {QLatin1StringView("glpat-"), 16},
        {QLatin1StringView("AIza"), 30},
    }};
    const qsizetype n = s.size();
    const char16_t c = s[at].unicode();
    if (c == u'e') {
        if (!asciiAt(s, at, QLatin1StringView("eyJ"))) {
            return -1;
        }
        // header.payload.signature
        const qsizetype header = keyRunEnd(s, at + 3);
        if (header - at - 3 >= 8 && header < n && s[header] == u'.') {
            const qsizetype payload = keyRunEnd(s, header + 1);
            if (payload - header - 1 >= 8 && payload < n && s[payload] == u'.') {
                return keyRunEnd(s, payload + 1);
            }
        }
        return -1;
    }
    if (c != u's' && c != u'g' && c != u'x' && c != u'p' && c != u'n' && c != u'h' && c != u'A') {
        return -1;
    }
    for (const auto& prefix : kPrefixes) {
        // The escaped dash may be written with an upper-case D.
        const bool escapedDash = prefix.text.size() > 2 && prefix.text[2] == QLatin1Char('\\');
        if (!(escapedDash ? asciiAt(folded, at, prefix.text) : asciiAt(s, at, prefix.text))) {
            continue;
        }
        const qsizetype bodyStart = at + prefix.text.size();
        const qsizetype bodyEnd = keyRunEnd(s, bodyStart);
        return bodyEnd - bodyStart >= prefix.minimumBody && boundaryAfter(s, bodyEnd) ? bodyEnd : -1;
    }
    return -1;
}

// After a key ending at `at`: where the next line starts when the key's line ends right there (a line
// break, plain or JSON-escaped), or -1.
qsizetype wrappedLineStart(QStringView s, qsizetype at) {
    for (const auto breakText : {QLatin1StringView("\n"), QLatin1StringView("\r\n"), QLatin1StringView("\\n"),
                                 QLatin1StringView("\\r\\n")}) {
        if (asciiAt(s, at, breakText)) {
            return at + breakText.size();
        }
    }
    return -1;
}

// Whether a UUID (8-4-4-4-12 hexadecimal digits) starts at `at`: its first group is no 8-character code.
bool startsUuid(QStringView s, qsizetype at) {
    qsizetype pos = at;
    for (const qsizetype group : {8, 4, 4, 4, 12}) {
        if (pos > at) {
            if (pos >= s.size() || s[pos] != u'-') {
                return false;
            }
            ++pos;
        }
        for (qsizetype i = 0; i < group; ++i, ++pos) {
            if (pos >= s.size() || !isHexDigit(s[pos].unicode())) {
                return false;
            }
        }
    }
    return boundaryAfter(s, pos);
}

// Whether decoded text holds a provider key or a secret the process holds.
bool holdsKey(const QByteArray& decoded) {
    const QString text = QString::fromLatin1(decoded);
    for (const auto& secret : KnownSecrets::values()) {
        if (text.contains(secret)) {
            return true;
        }
    }
    // Every prefix holds a dash or an underscore, or starts "AIza" or "eyJ".
    if (!decoded.contains('-') && !decoded.contains('_') && !decoded.contains("AIza") &&
        !decoded.contains("eyJ")) {
        return false;
    }
    const QString folded = foldAscii(text);
    for (qsizetype at = 0; at < text.size(); ++at) {
        if ((at == 0 || !isWordChar(text[at - 1])) && providerKeyEnd(text, folded, at) > at) {
            return true;
        }
    }
    return false;
}

// The rules over runs of word characters, in one walk over the text: provider keys (with the rest of a
// key that a line break split), base64 runs (standard or URL alphabet) that decode to a key, runs of
// exactly 64 hexadecimal digits, and runs of exactly 8 upper-case letters or digits. Keys are matched
// first, so that no segment of a key is masked on its own, leaving the rest of the key readable.
void maskRuns(Redactor& r) {
    constexpr qsizetype kShortestEncodedKey = 16;
    const auto s = QStringView(r.text());
    const auto f = r.folded();
    const qsizetype n = s.size();
    qsizetype base64From = 0; // a base64 run is looked at once, not again from inside itself
    qsizetype at = 0;
    while (at < n) {
        const char16_t c = s[at].unicode();
        if (!isBase64Char(c)) {
            ++at;
            continue;
        }
        const bool afterWord = at > 0 && isWordChar(s[at - 1]);
        // An encoded blank ("%20") separates words as a blank does, for keys.
        if (afterWord && !(at >= 3 && asciiAt(f, at - 3, QLatin1StringView("%20")))) {
            ++at;
            continue;
        }
        if (qsizetype end = providerKeyEnd(s, f, at); end > at) {
            r.replace(at, end, QLatin1StringView(kMask));
            // A key wrapped onto the next line (or the next lines, each filled by it) goes on there.
            for (qsizetype next = wrappedLineStart(s, end); next > 0; next = wrappedLineStart(s, end)) {
                const qsizetype rest = keyRunEnd(s, next);
                if (rest == next || !boundaryAfter(s, rest)) {
                    break;
                }
                r.replace(next, rest, QLatin1StringView(kMask));
                end = rest;
            }
            at = base64From = end;
            continue;
        }
        if (afterWord) {
            ++at;
            continue;
        }
        if (at >= base64From && !(at > 0 && s[at - 1] == u'+')) {
            qsizetype end = at;
            while (end < n && isBase64Char(s[end].unicode())) {
                ++end;
            }
            qsizetype padded = end;
            while (padded < n && padded - end < 2 && s[padded] == u'=') {
                ++padded;
            }
            base64From = padded;
            if (end - at >= kShortestEncodedKey && boundaryAfter(s, padded)) {
                const QByteArray run = s.sliced(at, padded - at).toLatin1();
                const bool url = run.contains('-') || run.contains('_');
                const auto decoded = QByteArray::fromBase64Encoding(
                    run, (url ? QByteArray::Base64UrlEncoding : QByteArray::Base64Encoding) |
                             QByteArray::AbortOnBase64DecodingErrors);
                if (decoded && holdsKey(*decoded)) {
                    r.replace(at, padded, QLatin1StringView(kMask));
                    at = padded;
                    continue;
                }
            }
        }
        qsizetype hexEnd = at;
        while (hexEnd < n && isHexDigit(s[hexEnd].unicode())) {
            ++hexEnd;
        }
        qsizetype codeEnd = at;
        while (codeEnd < n && isUpperOrDigit(s[codeEnd].unicode())) {
            ++codeEnd;
        }
        if (hexEnd - at == 64 && boundaryAfter(s, hexEnd)) {
            r.replace(at, hexEnd, QLatin1StringView(kMask));
            at = hexEnd;
            continue;
        }
        if (codeEnd - at == 8 && boundaryAfter(s, codeEnd) && !startsUuid(s, at)) {
            r.replace(at, codeEnd, QLatin1StringView(kMask));
            at = codeEnd;
            continue;
        }
        ++at;
    }
    r.apply();
}

bool isNumberOrBool(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// JSON values arrive as their variant equivalents.
QVariant unwrapJson(const QVariant& v) {
    switch (v.typeId()) {
    case QMetaType::QJsonValue:
        return v.toJsonValue().toVariant();
    case QMetaType::QJsonObject:
        return v.toJsonObject().toVariantMap();
    case QMetaType::QJsonArray:
        return v.toJsonArray().toVariantList();
    default:
        return v;
    }
}

bool isLowerHex16(const QString& s) {
    return s.size() == 16 && std::all_of(s.begin(), s.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

std::optional<QString> canonicalUuid(const QString& s) {
    if (s.size() != 36) {
        return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(s);
    if (uuid.isNull() && s != QLatin1String("00000000-0000-0000-0000-000000000000")) {
        return std::nullopt;
    }
    return uuid.toString(QUuid::WithoutBraces);
}

QString letterOnlyLower(const QString& key) {
    QString out;
    out.reserve(key.size());
    for (const QChar c : key.toLower()) {
        if (c.isLetter()) {
            out += c;
        }
    }
    return out;
}

} // namespace

QString LogRedaction::sanitizeText(const QString& text) {
    Continuation alone;
    return sanitizeText(text, alone);
}

QString LogRedaction::sanitizeText(const QString& text, Continuation& continuation) {
    QString known = text;
    maskPrivateKeys(known, continuation);
    maskKnownSecrets(known);
    Redactor r(known);
    maskUrlPasswords(r);
    maskCommandLineUsers(r);
    maskBearer(r);
    maskTokenAssignments(r);
    maskSecretValues(r);
    maskQuerySecrets(r);
    maskRuns(r);
    return r.text();
}

QVariantMap LogRedaction::sanitize(const QVariantMap& context) {
    QVariantMap out;
    for (auto it = context.begin(); it != context.end(); ++it) {
        out.insert(it.key(), sanitizeContextValue(it.value(), it.key()));
    }
    return out;
}

QVariant LogRedaction::sanitizeContextValue(const QVariant& rawValue, const QString& key) {
    const QVariant mask = QString::fromLatin1(kMask);
    const QVariant value = unwrapJson(rawValue);
    const bool isString = value.typeId() == QMetaType::QString;
    const QString string = isString ? value.toString() : QString();

    if (key == QLatin1String("requested_engine") || key == QLatin1String("response_engine")) {
        static const QSet<QString> engines{QStringLiteral("deepseek-flash"),
                                           QStringLiteral("deepseek-v4-flash"),
                                           QStringLiteral("qwen3.7-flash"), QStringLiteral("unknown")};
        return isString && engines.contains(string) ? value : mask;
    }
    if (key == QLatin1String("prompt_version")) {
        return isString && string == QLatin1String("mobile-command-v1") ? value : mask;
    }
    if (key == QLatin1String("prompt_fingerprint")) {
        return isString && isLowerHex16(string) ? value : mask;
    }
    if (key == QLatin1String("request_id") && isString) {
        if (auto uuid = canonicalUuid(string)) {
            return *uuid;
        }
    }

    const QString normalizedKey = letterOnlyLower(key);
    for (const auto& fragment : sensitiveKeyFragments()) {
        if (normalizedKey.contains(fragment)) {
            return mask;
        }
    }
    if (normalizedKey == QLatin1String("code")) {
        return mask;
    }

    if (isNumberOrBool(value)) {
        return value;
    }
    if (isString) {
        return safeStringContextKeys().contains(key.toLower()) ? QVariant(sanitizeText(string)) : mask;
    }
    if (value.typeId() == QMetaType::QVariantMap) {
        return sanitize(value.toMap());
    }
    if (value.typeId() == QMetaType::QVariantHash) {
        const auto hash = value.toHash();
        QVariantMap map;
        for (auto it = hash.begin(); it != hash.end(); ++it) {
            map.insert(it.key(), it.value());
        }
        return sanitize(map);
    }
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QVariantList out;
        for (const auto& element : value.toList()) {
            out.append(isNumberOrBool(element) ? element : mask);
        }
        return out;
    }
    return mask;
}

const QStringList& LogRedaction::sensitiveKeyFragments() {
    static const QStringList fragments{
        QStringLiteral("apikey"),         QStringLiteral("authorization"),     QStringLiteral("bearer"),
        QStringLiteral("credential"),     QStringLiteral("devicefingerprint"), QStringLiteral("fingerprint"),
        QStringLiteral("installationid"), QStringLiteral("installationtoken"), QStringLiteral("model"),
        QStringLiteral("nonce"),          QStringLiteral("password"),          QStringLiteral("publickey"),
        QStringLiteral("secret"),         QStringLiteral("settlementid"),      QStringLiteral("signature"),
        QStringLiteral("token"),
    };
    return fragments;
}

const QSet<QString>& LogRedaction::safeStringContextKeys() {
    static const QSet<QString> keys{
        QStringLiteral("app_build"),       QStringLiteral("app_bundle_id"),
        QStringLiteral("app_name"),        QStringLiteral("app_version"),
        QStringLiteral("ax_role"),         QStringLiteral("ax_stage"),
        QStringLiteral("ax_subrole"),      QStringLiteral("candidate_source"),
        QStringLiteral("delivery"),        QStringLiteral("fallback"),
        QStringLiteral("field_state"),     QStringLiteral("front_app_bundle"),
        QStringLiteral("input_type"),      QStringLiteral("mode"),
        QStringLiteral("modifier"),        QStringLiteral("outcome"),
        QStringLiteral("phase"),           QStringLiteral("provider"),
        QStringLiteral("provider_format"), QStringLiteral("reason"),
        QStringLiteral("route"),           QStringLiteral("source"),
        QStringLiteral("status"),          QStringLiteral("type"),
        QStringLiteral("version"),         QStringLiteral("input_source_id"),
    };
    return keys;
}

} // namespace quill
