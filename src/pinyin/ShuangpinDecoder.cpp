/*
 * Turns two-key codes into full pinyin and the code-like words of a text into hint lines.
 * makeTokenHints takes the letter runs of the text, skips those that are unlikely codes, runs
 * decode on the others and has a FullPinyinDecoder look for Chinese candidates. decode reads keys
 * in pairs through initial and final. commandTranslationTokenHints narrows the hints to those with
 * candidates, and formattedHintBlock writes them out. No state is kept between calls.
 */
#include "pinyin/ShuangpinDecoder.h"

#include "pinyin/PinyinText.h"

namespace quill {

namespace {

// The scan stops at the terminator, so a key of 0 never matches.
bool isOneOf(char16_t key, const char* keys) {
    for (const char* k = keys; *k != '\0'; ++k) {
        if (key == char16_t(*k))
            return true;
    }
    return false;
}

/// Initials g, k, h, sh, ch, zh: the keys after which k, l and x read uai, uang and ua.
bool isVelarOrRetroflexKey(char16_t key) {
    return isOneOf(key, "gkhuiv");
}

// Finals that hold only after the keys a and o. No result is not a rejection: final then goes on
// to generalFinal.
std::optional<QString> zeroInitialFinal(char16_t key, char16_t initialKey) {
    if (initialKey == u'a') {
        switch (key) {
        case u'b':
        case u's':
            return QStringLiteral("ai");
        case u'c':
        case u'o':
            return QStringLiteral("ao");
        case u'd':
        case u'h':
            return QStringLiteral("ang");
        case u'e':
        case u'j':
        case u'n':
            return QStringLiteral("an");
        case u'f':
            return QStringLiteral("en");
        case u'g':
            return QStringLiteral("eng");
        default:
            return std::nullopt;
        }
    }
    if (initialKey == u'o' && key == u'b')
        return QStringLiteral("ou");
    return std::nullopt;
}

// Most keys have one fixed final; k, l, o, s and x depend on the initial key. For example, k gives
// uai after g (guai) but ing after b (bing). Each letter a to z has a case, so only other
// characters end without a result. initialKey is the key as typed, so sh arrives here as u.
std::optional<QString> generalFinal(char16_t key, char16_t initialKey) {
    const char* result = nullptr;
    switch (key) {
    case u'a':
        result = "a";
        break;
    case u'b':
        result = "in";
        break;
    case u'c':
        result = "ao";
        break;
    case u'd':
        result = "ai";
        break;
    case u'e':
        result = "e";
        break;
    case u'f':
        result = "en";
        break;
    case u'g':
        result = "eng";
        break;
    case u'h':
        result = "ang";
        break;
    case u'i':
        result = "i";
        break;
    case u'j':
        result = "an";
        break;
    case u'k':
        result = isVelarOrRetroflexKey(initialKey) ? "uai" : "ing";
        break;
    case u'l':
        result = isVelarOrRetroflexKey(initialKey) ? "uang" : "iang";
        break;
    case u'm':
        result = "ian";
        break;
    case u'n':
        result = "iao";
        break;
    case u'o':
        result = isOneOf(initialKey, "bpmfw") ? "o" : "uo";
        break;
    case u'p':
        result = "ie";
        break;
    case u'q':
        result = "iu";
        break;
    case u'r':
        result = "uan";
        break;
    case u's':
        result = isOneOf(initialKey, "jqx") ? "iong" : "ong";
        break;
    case u't':
        result = "ue";
        break;
    case u'u':
        result = "u";
        break;
    case u'v':
        result = "ui";
        break;
    case u'w':
        result = "ei";
        break;
    case u'x':
        result = isVelarOrRetroflexKey(initialKey) ? "ua" : "ia";
        break;
    case u'y':
        result = "un";
        break;
    case u'z':
        result = "ou";
        break;
    default:
        return std::nullopt;
    }
    return QString::fromLatin1(result);
}

} // namespace

// Expects a lower-case key; a capital gives none. An empty string is a valid answer, meaning that
// the syllable starts with its vowel, and callers must tell it apart from none.
std::optional<QString> ShuangpinDecoder::initial(QChar key) {
    const char16_t k = key.unicode();
    if (isOneOf(k, "aoe"))
        return QString();
    switch (k) {
    case u'u':
        return QStringLiteral("sh");
    case u'i':
        return QStringLiteral("ch");
    case u'v':
        return QStringLiteral("zh");
    default:
        break;
    }
    if (isOneOf(k, "bpmfdtnlgkhjqxrzcsyw"))
        return QString(key);
    return std::nullopt;
}

std::optional<QString> ShuangpinDecoder::final(QChar key, QChar initialKey) {
    const char16_t k = key.unicode();
    const char16_t first = initialKey.unicode();
    // A doubled vowel key stands for the bare vowel: aa is a, ee is e. This must come before the
    // tables, where o after o would give uo.
    if (isOneOf(first, "aoe") && k == first)
        return QString(key);
    // Asked before the general table because the same key can differ there: b is ai after a and ou
    // after o, but in by default.
    if (auto zero = zeroInitialFinal(k, first))
        return zero;
    return generalFinal(k, first);
}

// Reads the code pair by pair. For nihc, n and i give ni, h and c give hao, and the result is "ni
// hao". One bad pair rejects the whole token, and so does a character outside ASCII.
std::optional<QString> ShuangpinDecoder::decode(const QString& token) {
    const QStringList chars = pinyintext::characters(pinyintext::lowered(token));
    if (chars.size() < 2)
        return std::nullopt;
    QStringList syllables;
    qsizetype i = 0;
    for (; i + 1 < chars.size(); i += 2) {
        const char first = pinyintext::asciiChar(chars.at(i));
        const char second = pinyintext::asciiChar(chars.at(i + 1));
        if (first == 0 || second == 0)
            return std::nullopt;
        const auto init = initial(QLatin1Char(first));
        const auto fin = init ? final(QLatin1Char(second), QLatin1Char(first)) : std::nullopt;
        if (!fin)
            return std::nullopt;
        syllables.append(*init + *fin);
    }
    // An odd length leaves one key over. It is accepted only as a bare vowel syllable, so nihca
    // gives "ni hao a" while nihcn gives none.
    if (i < chars.size()) {
        const char last = pinyintext::asciiChar(chars.at(i));
        if (last != 'a' && last != 'o' && last != 'e')
            return std::nullopt;
        syllables.append(QString(QLatin1Char(last)));
    }
    return syllables.join(u' ');
}

// Other characters end a run and are dropped: "ni3hao" gives ni and hao. Case is kept so that
// makeTokenHints can recognise tokens with capitals.
QStringList ShuangpinDecoder::asciiLetterTokens(const QString& text) {
    QStringList tokens;
    QString current;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z')) {
            current += c;
        } else if (!current.isEmpty()) {
            tokens.append(current);
            current.clear();
        }
    }
    // A run that reaches the end of the text has no separator to close it.
    if (!current.isEmpty())
        tokens.append(current);
    return tokens;
}

QList<ShuangpinDecoder::Hint> ShuangpinDecoder::makeTokenHints(const QString& text,
                                                               const EnglishTest& isEnglish,
                                                               bool usePromptCandidatePolicy) {
    return makeTokenHints(text, isEnglish, usePromptCandidatePolicy, FullPinyinDecoder::shared());
}

QList<ShuangpinDecoder::Hint> ShuangpinDecoder::makeTokenHints(const QString& text,
                                                               const EnglishTest& isEnglish,
                                                               bool usePromptCandidatePolicy,
                                                               const FullPinyinDecoder& decoder) {
    using Source = FullPinyinDecoder::CandidateSource;
    QList<Hint> hints;
    for (const QString& token : asciiLetterTokens(text)) {
        // A token with any capital is skipped, not lowered. An empty isEnglish counts as no test
        // at all.
        if (token != token.toLower() || token.size() < 2 || (isEnglish && isEnglish(token)))
            continue;
        const auto decoded = decode(token);
        if (!decoded)
            continue;
        // Apostrophes carry the syllable boundaries found by decode into the analysis, so "ni hao"
        // goes in as "ni'hao".
        const auto analysis = decoder.analyze(QString(*decoded).replace(u' ', u'\''), 8);
        bool keep = false;
        // The prompt policy judges by the candidate source alone. The other policy also wants
        // every syllable known and at least one covered by a word, and takes segmented words only
        // if there are soft boundaries and none is crossed.
        if (usePromptCandidatePolicy) {
            keep = analysis.source == Source::exactPhrase || analysis.source == Source::segmentedWords ||
                   analysis.source == Source::mixedWordCharacter;
        } else if (analysis.unknownSyllables == 0 && analysis.wordCoveredSyllables >= 1) {
            keep = analysis.source == Source::exactPhrase || analysis.source == Source::mixedWordCharacter ||
                   (analysis.source == Source::segmentedWords && analysis.softBoundaryCount > 0 &&
                    !analysis.crossedSoftBoundaries);
        }
        // A token that fails the policy still yields a hint with its pinyin; only its candidates
        // are left out.
        hints.append(Hint{token, *decoded, keep ? analysis.candidates : QStringList(), analysis.source,
                          analysis.hasReliableWordEvidence()});
    }
    return hints;
}

QList<ShuangpinDecoder::Hint> ShuangpinDecoder::commandTranslationTokenHints(const QString& text,
                                                                             const EnglishTest& isEnglish) {
    QList<Hint> hints = makeTokenHints(text, isEnglish, true);
    // Drops tokens that decoded but kept no candidates. The list may end up empty, for which
    // formattedHintBlock returns none.
    hints.removeIf([](const Hint& hint) { return hint.chineseCandidates.isEmpty(); });
    return hints;
}

std::optional<QString> ShuangpinDecoder::formattedHintBlock(const QList<Hint>& hints) {
    if (hints.isEmpty())
        return std::nullopt;
    QStringList lines;
    for (const Hint& hint : hints) {
        QString line = hint.encoded + QStringLiteral(" -> ") + hint.pinyin;
        // Without candidates the line stops at the pinyin, as in "nihc -> ni hao". Otherwise the
        // label tells the reader whether the candidates rest on reliable word evidence or are only
        // weak combinations.
        if (!hint.chineseCandidates.isEmpty()) {
            line += (hint.reliableWordEvidence ? QStringLiteral("；中文候选：")
                                               : QStringLiteral("；局部词组组合候选（弱证据）："));
            line += hint.chineseCandidates.join(QStringLiteral(" / "));
        }
        lines.append(line);
    }
    return lines.join(u'\n');
}

} // namespace quill
