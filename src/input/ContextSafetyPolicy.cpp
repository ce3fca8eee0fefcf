/*
 * Decides whether a piece of text may be used as reference context, from the text itself and the
 * application it came from. Exclusion goes from the cheapest test to the dearest: blank text, then
 * a lookup in a fixed list of applications, then a scan for secrets. That scan tries known token
 * forms first and falls back to a statistical test on the shape of the whole text. The two lists
 * are built once, on first use, and are only read afterwards, so calls keep no state between them.
 */
#include "input/ContextSafetyPolicy.h"

#include "core/text/Regex.h"
#include "core/text/Text.h"

#include <QHash>
#include <bit>
#include <cmath>
#include <unicode/uchar.h>

namespace quill {

namespace {

// Compiled once by the initializer of a function-local static, which C++ runs a single time even
// when threads race here. Matching ignores case, so "Bearer" and "bearer" are both found.
const QList<text::Regex>& secretPatterns() {
    static const QList<text::Regex> patterns = [] {
        const QStringList sources{
            // A model provider's API key.
            QStringLiteral(R"(\bsk-[A-Za-z0-9_\-]{20,}\b)"),
            // An HTTP bearer credential.
            QStringLiteral(R"(\bbearer\s+[A-Za-z0-9._~+/=\-]{12,})"),
            // A code-hosting token (personal, OAuth, user-to-server, server-to-server, refresh).
            QStringLiteral(R"(\bgh[pousr]_[A-Za-z0-9]{20,}\b)"),
            // A team-chat token (bot, app, user, refresh, session).
            QStringLiteral(R"(\bxox[baprs]-[A-Za-z0-9\-]{10,}\b)"),
            // A cloud access-key identifier.
            QStringLiteral(R"(\bAKIA[A-Z0-9]{16}\b)"),
            // A compact JSON Web Token: the first segment starts with the encoding of `{"`.
            QStringLiteral(R"(\beyJ[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\.[A-Za-z0-9_\-]{8,}\b)"),
            // The opening line of a PEM private key.
            QStringLiteral(R"(-----BEGIN (?:RSA |EC |OPENSSH )?PRIVATE KEY-----)"),
        };
        QList<text::Regex> compiled;
        for (const auto& source : sources) {
            text::Regex regex(source, text::Regex::CaseInsensitive);
            // A source that does not compile is left out; the remaining patterns still apply.
            if (regex.isValid()) {
                compiled.append(regex);
            }
        }
        return compiled;
    }();
    return patterns;
}

// Each class is its own bit, so a text's classes can be joined with OR and counted.
enum CharacterClass { kLower = 1, kUpper = 2, kDigit = 4, kOther = 8 };

int characterClass(char32_t c) {
    const auto category = static_cast<UCharCategory>(text::generalCategory(c));
    switch (category) {
    case U_LOWERCASE_LETTER:
        return kLower;
    case U_UPPERCASE_LETTER:
    case U_TITLECASE_LETTER:
        return kUpper;
    case U_DECIMAL_DIGIT_NUMBER:
        return kDigit;
    default:
        break;
    }
    // Letters without case (such as Chinese characters), combining marks and non-decimal numbers
    // add no class. Otherwise ordinary text in such scripts would gain a class towards the
    // threshold just by mixing with Latin letters and digits.
    const auto mask = U_MASK(category);
    if ((mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0) {
        return 0;
    }
    // What is left, such as punctuation and symbols, counts as one class: "-" and "$" together add
    // only kOther.
    return kOther;
}

} // namespace

// Entries must be lower case: the lookup lowers only the identifier it is given and compares whole
// strings, so an entry with a capital would never match.
const QStringList& ContextSafetyPolicy::sensitiveApplicationIDs() {
    static const QStringList ids{
        // Password managers.
        QStringLiteral("org.keepassxc.keepassxc"),
        QStringLiteral("keepassxc"),
        QStringLiteral("com.bitwarden.desktop"),
        QStringLiteral("bitwarden"),
        QStringLiteral("1password"),
        QStringLiteral("com.1password.1password"),
        QStringLiteral("com.agilebits.onepassword7"),
        QStringLiteral("com.lastpass.lastpass"),
        QStringLiteral("com.dashlane.dashlane"),
        QStringLiteral("org.gnome.world.secrets"),
        QStringLiteral("secrets"),
        QStringLiteral("org.gnome.passwordsafe"),
        QStringLiteral("gnome-passwordsafe"),
        QStringLiteral("keepass2"),
        QStringLiteral("keepass"),
        QStringLiteral("enpass"),
        QStringLiteral("io.enpass.enpass"),
        QStringLiteral("proton-pass"),
        QStringLiteral("proton pass"),
        QStringLiteral("me.proton.pass"),
        QStringLiteral("keeweb"),
        QStringLiteral("net.keeweb.keeweb"),
        // Keyrings.
        QStringLiteral("org.gnome.seahorse.application"),
        QStringLiteral("seahorse"),
        QStringLiteral("org.kde.kwalletmanager5"),
        QStringLiteral("org.kde.kwalletmanager"),
        QStringLiteral("kwalletmanager5"),
        QStringLiteral("kwalletmanager"),
        QStringLiteral("com.apple.keychainaccess"),
        // Passphrase prompts.
        QStringLiteral("pinentry"),
        QStringLiteral("pinentry-gtk-2"),
        QStringLiteral("pinentry-gnome3"),
        QStringLiteral("pinentry-qt"),
        QStringLiteral("pinentry-qt5"),
        QStringLiteral("pinentry-fltk"),
        QStringLiteral("gcr-prompter"),
        QStringLiteral("ssh-askpass"),
        QStringLiteral("ssh-askpass-gnome"),
        QStringLiteral("x11-ssh-askpass"),
        QStringLiteral("ksshaskpass"),
        QStringLiteral("org.kde.ksshaskpass"),
    };
    return ids;
}

bool ContextSafetyPolicy::isSensitiveApplication(const std::optional<QString>& bundleID) {
    return bundleID && sensitiveApplicationIDs().contains(bundleID->toLower());
}

bool ContextSafetyPolicy::containsSecret(const QString& value) {
    // Trimming matters for the last test, which rejects text holding any white space, even a
    // trailing line break after a copied password.
    const auto trimmedText = text::trimmed(value);
    for (const auto& pattern : secretPatterns()) {
        if (pattern.containsMatch(trimmedText)) {
            return true;
        }
    }
    return looksLikeCredential(trimmedText);
}

bool ContextSafetyPolicy::shouldExclude(const QString& value, const std::optional<QString>& bundleID) {
    return text::trimmed(value).isEmpty() || isSensitiveApplication(bundleID) || containsSecret(value);
}

// Lengths and frequencies are counted in graphemes, so a base letter with its combining accent is
// one character.
bool ContextSafetyPolicy::looksLikeCredential(const QString& value) {
    const auto characters = text::graphemes(value);
    const auto n = characters.size();
    if (n < 16 || n > 256) {
        return false;
    }
    int classes = 0;
    QHash<QString, int> counts;
    for (const auto& character : characters) {
        const auto scalars = text::scalars(character);
        // Every scalar of the grapheme is checked for white space, but only the first one, the
        // base character, decides the class below.
        for (const char32_t c : scalars) {
            if (text::isWhitespace(c) || text::isNewline(c)) {
                return false;
            }
        }
        classes |= characterClass(scalars.front());
        counts[character] += 1;
    }
    // For example, "a", "B" and "7" give 1 | 2 | 4 = 7, which has three bits set.
    const int classCount = std::popcount(static_cast<unsigned>(classes));
    if (classCount < 3) {
        return false;
    }
    // Shannon entropy in bits per character. With 16 characters, all different gives 4.0; one
    // repeated pair gives 3.875 and still passes; two pairs give 3.75 and fail unless all four
    // classes are present.
    double entropy = 0;
    for (const int count : std::as_const(counts)) {
        const double p = static_cast<double>(count) / static_cast<double>(n);
        entropy -= p * std::log2(p);
    }
    return entropy >= 3.8 || classCount == 4;
}

} // namespace quill
