#include "diagnostics/redaction/RedactionRules.h"

namespace quill::redaction {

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
// bare value of token characters: "token: ***" (a longer header name ending in "-token" keeps its name).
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
        // A header named with more words before it ("PRIVATE-TOKEN: …") keeps its name as written.
        const bool compoundName = keyStart == at && at > 0 && f[at - 1] == u'-';
        if (end > start) {
            if (compoundName) {
                r.replace(start, end, QLatin1StringView(kMask));
            } else {
                r.replace(keyStart, end, QLatin1StringView("token: ***"));
            }
            at = end - 1;
        }
    }
    r.apply();
}

} // namespace quill::redaction
