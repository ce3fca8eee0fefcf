#include "core/text/KnownSecrets.h"
#include "diagnostics/redaction/RedactionRules.h"
#include "diagnostics/redaction/TokenShapes.h"

#include <QByteArray>
#include <array>

namespace quill::redaction {

namespace {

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

// Whether the rest of a key wrapped onto the next line looks like key material and not like the next
// word of a sentence: it holds a digit, an underscore, a dash or both letter cases, or it fills its line.
bool looksLikeKeyTail(QStringView s, qsizetype start, qsizetype end) {
    bool lower = false;
    bool upper = false;
    for (qsizetype i = start; i < end; ++i) {
        const char16_t c = s[i].unicode();
        if ((c >= u'0' && c <= u'9') || c == u'_' || c == u'-') {
            return true;
        }
        lower = lower || (c >= u'a' && c <= u'z');
        upper = upper || (c >= u'A' && c <= u'Z');
    }
    constexpr qsizetype kShortestLineOfKey = 10;
    const bool fillsLine = end == s.size() || wrappedLineStart(s, end) > 0 || s[end] == u'"';
    return (lower && upper) || (fillsLine && end - start >= kShortestLineOfKey);
}

// The word before `at`, past at least one blank, in the folded text; empty when there is none.
QStringView wordBefore(QStringView folded, qsizetype at) {
    qsizetype end = at;
    while (end > 0 && isSpace(folded[end - 1])) {
        --end;
    }
    if (end == at) {
        return {};
    }
    qsizetype start = end;
    while (start > 0 && folded[start - 1] >= u'a' && folded[start - 1] <= u'z') {
        --start;
    }
    return folded.sliced(start, end - start);
}

// git names a SHA-256 object after these words ("commit <hash>"); the hash is no secret.
bool afterGitObjectWord(QStringView folded, qsizetype at) {
    const QStringView word = wordBefore(folded, at);
    return word == u"commit" || word == u"tree" || word == u"parent" || word == u"object";
}

// A hexadecimal secret named without an assignment ("with secret 0f3a…").
bool afterSecretWord(QStringView folded, qsizetype at) {
    const QStringView word = wordBefore(folded, at);
    return word == u"secret" || word == u"token" || word == u"password" || word == u"key";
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

} // namespace

// The rules over runs of word characters, in one walk over the text: provider keys (with the rest of a
// key that a line break split), other credentials of a known shape, base64 runs (standard or URL
// alphabet) that decode to a key, runs of exactly 64 hexadecimal digits (but a git object's hash), runs
// of 32 or more after a word naming a secret, and runs of exactly 8 upper-case letters or digits. Keys
// are matched first, so that no segment of a key is masked on its own, leaving the rest of it readable.
void maskRuns(Redactor& r) {
    constexpr qsizetype kShortestEncodedKey = 16;
    const auto s = QStringView(r.text());
    const auto f = r.folded();
    const qsizetype n = s.size();
    qsizetype base64From = 0; // a base64 run is looked at once, not again from inside itself
    const auto& shapes = TokenShapes::instance();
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
                if (rest == next || !boundaryAfter(s, rest) || !looksLikeKeyTail(s, next, rest)) {
                    break;
                }
                r.replace(next, rest, QLatin1StringView(kMask));
                end = rest;
            }
            at = base64From = end;
            continue;
        }
        qsizetype runEnd = -1; // the end of the base64 run from `at`, once measured
        const auto measuredRunEnd = [&] {
            if (runEnd < 0) {
                runEnd = at;
                while (runEnd < n && isBase64Char(s[runEnd].unicode())) {
                    ++runEnd;
                }
            }
            return runEnd;
        };
        // Shaped credentials start with a word character and are long runs, or shorter ones joined to
        // the rest by punctuation.
        if (asciiIs(c, kWord) && (measuredRunEnd() - at >= TokenShapes::kShortest ||
                                  (runEnd < n && TokenShapes::joinsParts(s[runEnd].unicode())))) {
            if (const qsizetype end = shapes.match(r.text(), f, at, runEnd); end > at) {
                r.replace(at, end, QLatin1StringView(kMask));
                at = base64From = end;
                continue;
            }
        }
        if (afterWord) {
            ++at;
            continue;
        }
        if (at >= base64From && !(at > 0 && s[at - 1] == u'+')) {
            const qsizetype end = measuredRunEnd();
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
        const qsizetype hexLength = hexEnd - at;
        if (hexLength >= 32 && boundaryAfter(s, hexEnd) &&
            ((hexLength == 64 && !afterGitObjectWord(f, at)) || afterSecretWord(f, at))) {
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

} // namespace quill::redaction
