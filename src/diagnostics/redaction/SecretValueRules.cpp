#include "diagnostics/redaction/RedactionRules.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quill::redaction {

namespace {

enum class KeyKind { plain, authorization, cookie, token, boundToken, compoundKey };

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

// Whether the word that ends at `at` names an ordinary key in "<word>_key" (a short cut, a database key,
// a sort order), not a secret one.
bool isOrdinaryKeyWord(QStringView folded, qsizetype at) {
    static constexpr std::array<const char16_t*, 14> kOrdinary{
        u"hot",      u"primary",   u"foreign",     u"public", u"pub",   u"sort",   u"modifier",
        u"shortcut", u"partition", u"idempotency", u"cache",  u"group", u"lookup", u"row"};
    qsizetype start = at;
    while (start > 0 && folded[start - 1] >= u'a' && folded[start - 1] <= u'z') {
        --start;
    }
    if (start == at) {
        return true; // no word before: "_key" alone is no name
    }
    const QStringView word = folded.sliced(start, at - start);
    return std::any_of(kOrdinary.begin(), kOrdinary.end(), [&word](const char16_t* w) { return word == w; });
}

// A secret key name at `at` (also inside longer words): authorization; api and key; private and key;
// secret, password and credential (each also with more identifier characters after it, as in
// secret_key); passwd; pwd; key after another word and an _, - or . (but see isOrdinaryKeyWord); device
// and fingerprint; model, alone or followed by name or id; token; cookie; the Chinese words for password,
// secret key and token. Between two words at most one of _, blank or dash. Then an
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
        if (auto m = finish(identifierTail(word(at, QLatin1StringView("passwd"))))) {
            return m;
        }
        if (auto m = finish(word(at, QLatin1StringView("pwd")))) { // ODBC connection strings: Pwd=…;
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
    case u'_':
    case u'-':
    case u'.':
        // A name ending in "key" after another word (ALGOLIA_ADMIN_KEY, license-key), unless that word
        // makes it an ordinary one (hot_key, primary_key).
        if (const qsizetype end = word(at + 1, QLatin1StringView("key"));
            end >= 0 && !isOrdinaryKeyWord(f, at)) {
            return finish(end, KeyKind::compoundKey);
        }
        return std::nullopt;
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
            // A name of this kind may be a URL parameter's: its value ends at the next one.
            while (end < n && !endsUnquotedValue(s[end]) &&
                   !(kind == KeyKind::compoundKey && s[end] == u'&')) {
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

} // namespace

void maskSecretValues(Redactor& r) {
    // The units a key name of secretKeyAt can start with, looked up before calling it for every unit.
    static constexpr auto kKeyStarts = [] {
        std::array<bool, 128> starts{};
        for (const char c : {'a', 's', 'p', 'c', 'd', 'm', 't', '_', '-', '.'}) {
            starts[static_cast<std::size_t>(c)] = true;
        }
        return starts;
    }();
    const auto f = r.folded();
    qsizetype at = 0;
    while (at < f.size()) {
        const char16_t c = f[at].unicode();
        if (c < 0x80 ? !kKeyStarts[c] : c != u'密' && c != u'令') {
            ++at;
            continue;
        }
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

} // namespace quill::redaction
