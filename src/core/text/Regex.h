#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>

namespace quill::text {

/// One match of a `Regex`: UTF-16 offsets of the whole match and of each capture group.
struct RegexMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    QStringList groups; ///< index 0 is the whole match; an unmatched group is a null QString
    QList<std::pair<qsizetype, qsizetype>> groupRanges; ///< (-1, -1) for an unmatched group

    [[nodiscard]] QString captured(int index = 0) const { return groups.value(index); }
    [[nodiscard]] qsizetype length() const { return end - start; }
};

/// An ICU regular expression (ICU syntax: lookbehind, \p{Han}, ...). Immutable and cheap to share;
/// matching is thread-safe (each call uses its own matcher).
class Regex {
public:
    enum Option {
        NoOptions = 0,
        CaseInsensitive = 1,
        DotMatchesAll = 2,
        Multiline = 4,
        Extended = 8,
    };

    explicit Regex(const QString& pattern, int options = NoOptions);
    ~Regex();
    Regex(const Regex&);
    Regex& operator=(const Regex&);
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    /// False when the pattern did not compile; such a regex never matches.
    [[nodiscard]] bool isValid() const;
    [[nodiscard]] QString errorString() const;
    [[nodiscard]] QString pattern() const;

    [[nodiscard]] std::optional<RegexMatch> firstMatch(const QString& subject, qsizetype from = 0) const;
    [[nodiscard]] QList<RegexMatch> allMatches(const QString& subject) const;
    [[nodiscard]] bool matches(const QString& subject) const;       ///< the whole subject matches
    [[nodiscard]] bool containsMatch(const QString& subject) const; ///< some part matches
    /// The end of a match that starts exactly at `at`, or -1. The pattern sees the text on both sides of
    /// `at` (lookbehind and \b work across it). For long-lived patterns matched often: each thread keeps
    /// a matcher of the pattern (and the pattern) until it ends.
    [[nodiscard]] qsizetype matchEndAt(const QString& subject, qsizetype at) const;
    /// Replaces every match; the template uses ICU syntax ($1, \$ for a literal dollar). An invalid
    /// template (e.g. a group the pattern lacks) leaves the subject unchanged.
    [[nodiscard]] QString replaceAll(const QString& subject, const QString& replacementTemplate) const;

private:
    struct Impl;
    std::shared_ptr<const Impl> m_impl;
};

} // namespace quill::text
