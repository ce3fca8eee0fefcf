#include "diagnostics/redaction/RedactionRules.h"

#include <algorithm>
#include <array>

namespace quill::redaction {

namespace {

constexpr std::array<const char16_t*, 6> kSecretParameterFragments{u"token",     u"secret",     u"password",
                                                                   u"signature", u"credential", u"passwd"};

} // namespace

// Secret parameters of a URL query or fragment (also percent-encoded; names below): the value up to the
// next parameter or blank.
void maskQuerySecrets(Redactor& r) {
    const auto f = r.folded();
    const auto parameterStart = [&](qsizetype at) -> qsizetype {
        if (f[at] == u'?' || f[at] == u'&' || f[at] == u'#') {
            return at + 1;
        }
        if (r.startsWith(at, QLatin1StringView("%3f")) || r.startsWith(at, QLatin1StringView("%26")) ||
            r.startsWith(at, QLatin1StringView("%23"))) {
            return at + 3;
        }
        return -1;
    };
    for (qsizetype at = 0; at < f.size(); ++at) {
        const char16_t c = f[at].unicode();
        if (c != u'?' && c != u'&' && c != u'#' && c != u'%') {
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

} // namespace quill::redaction
