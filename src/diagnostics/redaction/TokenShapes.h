#pragma once

#include "core/text/Regex.h"
#include "diagnostics/redaction/RedactionText.h"

#include <QString>
#include <QStringView>
#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

namespace quill::redaction {

/// Provider credentials known by their shape (prefixes, alphabets and lengths, as a public secret
/// scanner's default rules describe them), each written as an ICU pattern. Where a word starts, a table
/// look-up and a few compares tell whether any shape can start there; only then are patterns matched.
class TokenShapes {
public:
    [[nodiscard]] static const TokenShapes& instance();

    /// Every credential is a run of base64 characters at least this long, or a shorter run followed by
    /// one of the characters that join its parts.
    static constexpr qsizetype kShortest = 13;
    [[nodiscard]] static bool joinsParts(char16_t c) {
        return c == u'.' || c == u'~' || c == u':' || c == u'|' || c == u'%' || c == u'=';
    }

    /// The end of a credential of a known shape starting at `at` (a word start), or -1. `runEnd` is the
    /// end of the run of base64 characters from `at`.
    [[nodiscard]] qsizetype match(const QString& s, QStringView folded, qsizetype at,
                                  qsizetype runEnd) const {
        const char16_t c0 = s[at].unicode();
        if (c0 >= 0x80) {
            return -1;
        }
        const qsizetype n = s.size();
        const char16_t c1 = at + 1 < n ? s[at + 1].unicode() : u'\0';
        const char16_t c2 = at + 2 < n ? s[at + 2].unicode() : u'\0';
        const bool prefix = c1 < 0x80 && (((m_pairs[c0][c1 / 64] >> (c1 % 64)) & 1) != 0 ||
                                          (c2 < 0x80 && m_triples.test(triple(c0, c1, c2))));
        const bool digit = c0 >= u'0' && c0 <= u'9';
        bool inside = false;
        if (runEnd - at >= kShortest) {
            inside =
                isAlphanumeric(c0) && (probed(s, at, m_probes) || (digit && probed(s, at, m_digitProbes)));
        } else if (runEnd < n) {
            // Of the keywords inside a credential, only these can end so short a run: "Q~" of an Azure
            // secret and the colon of a Telegram bot token.
            const char16_t joint = s[runEnd].unicode();
            inside = (joint == u'~' && runEnd - at == 5) || (digit && joint == u':');
        }
        return prefix || inside ? matchSlow(s, folded, at, prefix, inside) : -1;
    }

private:
    TokenShapes();

    // A keyword's first unit at its offset, after a letter or digit, in a word that starts with at least
    // `letters` letters or digits.
    struct Probe {
        qsizetype offset;
        char16_t unit;
        qsizetype letters;
        friend bool operator==(const Probe&, const Probe&) = default;
    };

    static bool probed(const QString& s, qsizetype at, const std::vector<Probe>& probes) {
        const qsizetype n = s.size();
        for (const auto& probe : probes) {
            const qsizetype pos = at + probe.offset;
            if (pos < n && s[pos].unicode() == probe.unit && isAlphanumeric(s[pos - 1].unicode()) &&
                isAlphanumeric(s[at + probe.letters - 1].unicode())) {
                return true;
            }
        }
        return false;
    }

    static std::size_t triple(unsigned a, unsigned b, unsigned c) { return ((a * 131 + b) * 131 + c) % 4096; }
    static bool isAlphanumeric(char16_t c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    }
    static std::vector<unsigned char> cases(unsigned char c, bool folded);
    [[nodiscard]] qsizetype matchSlow(const QString& s, QStringView folded, qsizetype at, bool prefix,
                                      bool inside) const;

    std::vector<text::Regex> m_regexes;
    std::vector<QLatin1StringView> m_keywords;               // one per shape
    std::array<std::array<std::uint64_t, 2>, 128> m_pairs{}; // prefixes of two units
    std::bitset<4096> m_triples;                             // the first three units of longer ones, hashed
    std::vector<Probe> m_probes;                             // keywords inside a credential
    std::vector<Probe> m_digitProbes;                    // the same, for credentials that start with a digit
    std::array<std::vector<std::size_t>, 128> m_byFirst; // shapes with a prefix, by its first unit
    std::vector<std::size_t> m_inside;                   // shapes with a keyword inside
};

} // namespace quill::redaction
