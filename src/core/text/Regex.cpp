#include "core/text/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unordered_map>

namespace quill::text {

namespace {

icu::UnicodeString aliasOf(const QString& s) {
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(s.utf16()),
                              static_cast<int32_t>(s.size()));
}

uint32_t icuFlags(int options) {
    uint32_t flags = 0;
    if (options & Regex::CaseInsensitive)
        flags |= UREGEX_CASE_INSENSITIVE;
    if (options & Regex::DotMatchesAll)
        flags |= UREGEX_DOTALL;
    if (options & Regex::Multiline)
        flags |= UREGEX_MULTILINE;
    if (options & Regex::Extended)
        flags |= UREGEX_COMMENTS;
    return flags;
}

} // namespace

struct Regex::Impl {
    QString pattern;
    QString error;
    std::unique_ptr<icu::RegexPattern> compiled;

    /// A fresh matcher over `subject` (aliased, so `input` and `subject` must outlive it); null when
    /// the pattern is invalid. A compiled pattern may be shared by threads; matchers may not.
    std::unique_ptr<icu::RegexMatcher> matcher(const icu::UnicodeString& input) const {
        if (!compiled)
            return nullptr;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexMatcher> m(compiled->matcher(input, status));
        return U_SUCCESS(status) ? std::move(m) : nullptr;
    }
};

namespace {

RegexMatch captureMatch(const icu::RegexMatcher& m, const QString& subject) {
    RegexMatch match;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t groups = m.groupCount();
    for (int32_t g = 0; g <= groups; ++g) {
        const int32_t start = m.start(g, status);
        const int32_t end = m.end(g, status);
        if (U_FAILURE(status) || start < 0) {
            match.groups.append(QString());
            match.groupRanges.append({-1, -1});
            status = U_ZERO_ERROR;
            continue;
        }
        // Built from the raw buffer so that an empty group is empty, not null.
        match.groups.append(QString(subject.constData() + start, end - start));
        match.groupRanges.append({start, end});
    }
    match.start = match.groupRanges.first().first;
    match.end = match.groupRanges.first().second;
    return match;
}

} // namespace

Regex::Regex(const QString& pattern, int options) {
    auto impl = std::make_shared<Impl>();
    impl->pattern = pattern;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    impl->compiled.reset(icu::RegexPattern::compile(aliasOf(pattern), icuFlags(options), parseError, status));
    if (U_FAILURE(status)) {
        impl->compiled.reset();
        impl->error = QStringLiteral("%1 at offset %2")
                          .arg(QString::fromLatin1(u_errorName(status)))
                          .arg(parseError.offset);
    }
    m_impl = std::move(impl);
}

Regex::~Regex() = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::isValid() const {
    return m_impl && m_impl->compiled;
}

QString Regex::errorString() const {
    return m_impl ? m_impl->error : QString();
}

QString Regex::pattern() const {
    return m_impl ? m_impl->pattern : QString();
}

std::optional<RegexMatch> Regex::firstMatch(const QString& subject, qsizetype from) const {
    if (!m_impl || from < 0 || from > subject.size())
        return std::nullopt;
    const icu::UnicodeString input = aliasOf(subject);
    const auto m = m_impl->matcher(input);
    if (!m)
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    if (!m->find(from, status) || U_FAILURE(status))
        return std::nullopt;
    return captureMatch(*m, subject);
}

QList<RegexMatch> Regex::allMatches(const QString& subject) const {
    QList<RegexMatch> result;
    if (!m_impl)
        return result;
    const icu::UnicodeString input = aliasOf(subject);
    const auto m = m_impl->matcher(input);
    if (!m)
        return result;
    UErrorCode status = U_ZERO_ERROR;
    while (m->find(status) && U_SUCCESS(status))
        result.append(captureMatch(*m, subject));
    return result;
}

bool Regex::matches(const QString& subject) const {
    if (!m_impl)
        return false;
    const icu::UnicodeString input = aliasOf(subject);
    const auto m = m_impl->matcher(input);
    UErrorCode status = U_ZERO_ERROR;
    return m && m->matches(status) && U_SUCCESS(status);
}

bool Regex::containsMatch(const QString& subject) const {
    if (!m_impl)
        return false;
    const icu::UnicodeString input = aliasOf(subject);
    const auto m = m_impl->matcher(input);
    UErrorCode status = U_ZERO_ERROR;
    return m && m->find(status) && U_SUCCESS(status);
}

qsizetype Regex::matchEndAt(const QString& subject, qsizetype at) const {
    if (!m_impl || !m_impl->compiled || at < 0 || at > subject.size())
        return -1;
    // Made once per thread and pattern: making a matcher costs more than most matches.
    struct Kept {
        std::shared_ptr<const Impl> impl; // keeps the pattern, and so its address, alive
        std::unique_ptr<icu::RegexMatcher> matcher;
    };
    thread_local std::unordered_map<const Impl*, Kept> kept;
    const icu::UnicodeString input = aliasOf(subject);
    auto& entry = kept[m_impl.get()];
    if (!entry.matcher) {
        entry.impl = m_impl;
        entry.matcher = m_impl->matcher(input);
        if (!entry.matcher)
            return -1;
    } else {
        entry.matcher->reset(input);
    }
    icu::RegexMatcher& m = *entry.matcher;
    UErrorCode status = U_ZERO_ERROR;
    m.region(at, subject.size(), status);
    m.useTransparentBounds(true);
    m.useAnchoringBounds(false);
    const bool matched = U_SUCCESS(status) && m.lookingAt(status) && U_SUCCESS(status);
    const int32_t end = matched ? m.end(status) : -1;
    // The kept matcher must not point at the caller's text once this returns.
    static const icu::UnicodeString kNoText;
    m.reset(kNoText);
    return matched && U_SUCCESS(status) ? end : -1;
}

QString Regex::replaceAll(const QString& subject, const QString& replacementTemplate) const {
    if (!m_impl)
        return subject;
    const icu::UnicodeString input = aliasOf(subject);
    const auto m = m_impl->matcher(input);
    if (!m)
        return subject;
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString out = m->replaceAll(aliasOf(replacementTemplate), status);
    if (U_FAILURE(status))
        return subject;
    return QString(reinterpret_cast<const QChar*>(out.getBuffer()), out.length());
}

} // namespace quill::text
