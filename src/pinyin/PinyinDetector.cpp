/*
 * Decides whether a typed token is English, pinyin or neither, and splits pinyin into syllables.
 * The constructor gathers the English words from a word list file, two built-in tables and the
 * caller's own words into one dictionary, which the const methods then only read. A lookup folds
 * case and normalises the token first, so stored words must have that same form. Syllables come
 * from the full-pinyin decoder, or from a small table when it has none, and are chosen once per
 * process. Both parsers accept a whole token or nothing; the methods differ in how they weigh a
 * parse against a dictionary hit.
 */
#include "pinyin/PinyinDetector.h"

#include "core/text/Text.h"
#include "pinyin/FullPinyinDecoder.h"
#include "pinyin/PinyinText.h"
#include "pinyin/ShuangpinDecoder.h"

#include <QFile>
#include <QStringDecoder>
#include <algorithm>

namespace quill {

namespace {

// Everyday English words that a pinyin parse could otherwise claim.
constexpr const char* kCommonEnglishWords[] = {
    "data",  "info", "time", "long", "plan", "map",  "hen",  "file", "code", "name", "line", "type",  "note",
    "case",  "page", "date", "home", "come", "make", "like", "take", "give", "find", "help", "work",  "look",
    "call",  "back", "turn", "move", "live", "feel", "keep", "need", "also", "area", "base", "best",  "body",
    "book",  "card", "care", "city", "club", "cost", "dark", "deal", "door", "down", "draw", "drop",  "east",
    "edge",  "else", "even", "ever", "face", "fact", "fail", "fair", "fall", "far",  "fast", "fear",  "fill",
    "film",  "fine", "fire", "fish", "five", "food", "foot", "form", "four", "free", "from", "full",  "fund",
    "game",  "gave", "gets", "girl", "glad", "goal", "gold", "gone", "good", "gray", "grew", "grow",  "gulf",
    "hair",  "half", "hall", "hand", "hang", "hard", "hate", "have", "head", "hear", "heat", "held",  "here",
    "hide",  "high", "hill", "hits", "hold", "hole", "hope", "host", "hour", "huge", "hunt", "hurt",  "idea",
    "inch",  "into", "iron", "item", "jack", "jane", "jean", "jobs", "join", "joke", "jump", "jury",  "just",
    "keen",  "kept", "kids", "kill", "kind", "king", "knew", "know", "lack", "lady", "laid", "lake",  "land",
    "lane",  "last", "late", "lead", "left", "less", "lied", "lies", "life", "lift", "limb", "link",  "list",
    "lived", "load", "loan", "lock", "logo", "lord", "lose", "loss", "lost", "lots", "luck", "lung",  "lying",
    "mail",  "main", "male", "man",  "many", "mark", "mass", "math", "meal", "mean", "meat", "meet",  "menu",
    "mere",  "milk", "mind", "mine", "miss", "mode", "mood", "moon", "more", "most", "much", "must",  "myth",
    "navy",  "near", "neck", "news", "next", "nice", "nine", "node", "none", "norm", "nose", "noted", "noun",
    "odds",  "okay", "once", "only", "onto", "open", "oral", "oven", "over", "pace", "pack", "paid",  "pain",
    "pair",  "pale", "palm", "park", "part", "pass", "past", "path", "peak", "peer", "pick", "pile",  "pine",
    "pink",  "pipe", "play", "plot", "plug", "plus", "poem", "poet", "pole", "poll", "pond", "pool",  "poor",
    "pope",  "port", "pose", "post", "pour", "pray", "pull", "pure", "push", "race", "rage", "raid",  "rail",
    "rain",  "rank", "rare", "rate", "read", "real", "rear", "rely", "rent", "rest", "rice", "rich",  "ride",
    "ring",  "rise", "risk", "road", "rock", "rode", "role", "roll", "roof", "room", "root", "rope",  "rose",
    "rule",  "rush", "safe", "sage", "said", "sake", "sale", "salt", "same", "sand", "sang", "save",  "seat",
    "seed",  "seek", "seem", "seen", "self", "sell", "send", "sent", "sept", "ship", "shop", "shot",  "show",
    "shut",  "sick", "side", "sign", "sing", "sink", "site", "size", "skin", "slip", "slow", "snow",  "soft",
    "soil",  "sold", "sole", "some", "song", "soon", "sort", "soul", "spot", "star", "stay", "stem",  "step",
    "stop",  "such", "suit", "sure", "swap", "swim", "tabs", "tall", "tank", "tape", "task", "team",  "tear",
    "tell",  "tend", "tent", "term", "test", "text", "than", "that", "them", "then", "they", "thin",  "this",
    "thus",  "tick", "tide", "tidy", "tied", "tier", "till", "tiny", "tips", "tire", "told", "toll",  "tone",
    "took",  "tool", "tops", "torn", "tour", "town", "trap", "tray", "tree", "trim", "trio", "trip",  "troy",
    "tube",  "tuck", "tune", "twin", "ugly", "unit", "upon", "urge", "used", "user", "vast", "very",  "vice",
    "view",  "vine", "vote", "wade", "wage", "wait", "wake", "walk", "wall", "want", "ward", "warm",  "warn",
    "wash",  "wave", "ways", "weak", "wear", "week", "well", "went", "were", "west", "what", "when",  "whom",
    "wide",  "wife", "wild", "will", "wind", "wine", "wing", "wire", "wise", "wish", "with", "woke",  "wolf",
    "wood",  "wool", "word", "wore", "worm", "worn", "wrap", "yard", "yeah", "year", "your", "zero",  "zone",
    "zoom",
};

// Words that technical requests typically contain.
constexpr const char* kTechnicalRequestWords[] = {
    "and",    "api",    "are",    "base",   "could", "data",  "debug",  "decode", "does", "error",
    "hello",  "info",   "json",   "key",    "log",   "me",    "model",  "of",     "ok",   "or",
    "please", "prompt", "should", "status", "text",  "thank", "thanks", "that",   "the",  "they",
    "this",   "to",     "url",    "we",     "with",  "would", "you",    "your",   "bro",
};

// Used only when the decoder offers no syllables at all. Parsing then succeeds just for tokens
// made of these entries: "mingbai" still splits into ming and bai, while "zhongguo" is rejected at
// its first letter.
constexpr const char* kFallbackSyllables[] = {
    "a",    "o",    "e",    "ai",   "ei",   "ao",   "ou",  "an",  "en",   "ang",  "eng",  "er",  "ba",
    "bo",   "bi",   "bu",   "bai",  "bei",  "bao",  "ban", "ben", "bang", "beng", "bian", "bin", "bing",
    "biao", "bie",  "ma",   "mo",   "mi",   "mu",   "mai", "mei", "mao",  "mou",  "man",  "men", "mang",
    "meng", "mian", "min",  "ming", "miao", "mie",  "miu", "ya",  "yo",   "yi",   "yu",   "yao", "you",
    "yan",  "yin",  "yang", "ying", "yong", "yuan", "yun", "yue", "ye",
};

// Long enough for the longest standard syllables, such as "zhuang". It counts characters and
// bounds each attempt of the greedy parse, so a longer entry in a syllable set could never match.
constexpr qsizetype kMaxSyllableLength = 6;

// The result is a view into the same buffer as `line`, which lets addWordList turn it into an
// offset by subtracting pointers. A blank line gives an empty view, because the first loop stops
// at `end` and leaves the second nothing to do.
QStringView trimmedHorizontally(QStringView line) {
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && text::isInlineWhitespace(line.at(start).unicode()))
        ++start;
    while (end > start && text::isInlineWhitespace(line.at(end - 1).unicode()))
        --end;
    return line.sliced(start, end - start);
}

/// Lower-case ASCII needs neither casing nor normalisation: nearly every line of a word list.
bool isLowerAscii(QStringView word) {
    // Digits, hyphens and apostrophes pass as well: they have no case and no other normal form, so
    // they can be stored as they stand.
    return std::all_of(word.begin(), word.end(), [](QChar c) {
        return c.unicode() < 0x80 && !(c.unicode() >= u'A' && c.unicode() <= u'Z');
    });
}

/// Every line of `list` that is lower case once trimmed of inline white space, in NFC. Read at start-up:
/// the lower-case ASCII lines stay where they are in the list, and only the others are copied.
void addWordList(WordSet& dictionary, const QString& list) {
    // The list is handed over before any slice is inserted, since each insertSlice call below
    // needs this value along with an offset counted from the start of the list.
    const qsizetype kept = dictionary.keepText(list);
    const QStringView text(list);
    // `start` may equal the size, as it does after a final newline; that last line is empty and is
    // skipped. For "ab\ncd" the lines begin at 0 and 3, then `start` becomes 6, past the size of
    // 5, and the loop ends.
    for (qsizetype start = 0; start <= text.size();) {
        qsizetype end = text.indexOf(u'\n', start);
        if (end < 0)
            end = text.size();
        const QStringView line = trimmedHorizontally(text.sliced(start, end - start));
        start = end + 1;
        if (line.isEmpty())
            continue;
        if (isLowerAscii(line)) {
            dictionary.insertSlice(kept, line.data() - text.data(), line.size());
            continue;
        }
        const QString word = pinyintext::normalized(line.toString());
        // A word that lowering would change is left out, so a capitalised entry such as "Paris"
        // does not become an English word through the list. What is stored is the normalised form,
        // the one lookups use.
        if (pinyintext::normalized(pinyintext::lowered(word)) == word)
            dictionary.insert(word);
    }
}

std::optional<QString> readUtf8(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Naming the type QString matters: the decoder returns a lazy object, and the conversion to
    // QString is what runs the decoding. Only after it does hasError() tell anything about these
    // bytes.
    QString text = decoder(file.readAll());
    // One malformed sequence rejects the whole file, so no partly decoded words reach the
    // dictionary.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

// A word list that cannot be read is passed over silently, and the detector works with the
// built-in and additional words alone.
PinyinDetector::PinyinDetector(const QSet<QString>& additionalEnglishWords, const QString& wordListPath) {
    if (const auto list = readUtf8(wordListPath)) {
        m_dictionary.reserve(list->count(u'\n') + 600);
        addWordList(m_dictionary, *list);
    }
    for (const char* word : kCommonEnglishWords)
        m_dictionary.insert(QString::fromLatin1(word));
    for (const char* word : kTechnicalRequestWords)
        m_dictionary.insert(QString::fromLatin1(word));
    // Unlike lines of the word list, these words are lowered rather than skipped when they contain
    // capitals.
    for (const QString& word : additionalEnglishWords)
        m_dictionary.insert(pinyintext::normalized(pinyintext::lowered(word)));
}

const QSet<QString>& PinyinDetector::fallbackSyllables() {
    static const QSet<QString> set = [] {
        QSet<QString> s;
        for (const char* syllable : kFallbackSyllables)
            s.insert(QString::fromLatin1(syllable));
        return s;
    }();
    return set;
}

QSet<QString> PinyinDetector::syllablesOrFallback(const QSet<QString>& decoderSyllables) {
    return decoderSyllables.isEmpty() ? fallbackSyllables() : decoderSyllables;
}

const QSet<QString>& PinyinDetector::validSyllables() {
    // Fixed at the first call for the life of the process: a change in the decoder's syllables
    // after that is not seen here.
    static const QSet<QString> set = syllablesOrFallback(FullPinyinDecoder::shared().validSyllables());
    return set;
}

// Words that split into syllables, here pin and yin, but count as English for
// isCommandTranslationEnglishWord. `evaluate` does not consult this set.
const QSet<QString>& PinyinDetector::canonicalEnglishPinyinLoans() {
    static const QSet<QString> set{QStringLiteral("pinyin")};
    return set;
}

// Takes the longest syllable at each place and never goes back on it. With the usual syllables
// "fangan" becomes fang and an, not fan and gan, and "xianguo" gives no parse, because xiang
// leaves "uo" behind. Matching is by exact case, and an empty token gives nullopt.
std::optional<QStringList> PinyinDetector::greedyParse(const QString& token, const QSet<QString>& syllables) {
    const QStringList chars = pinyintext::characters(token);
    const qsizetype n = chars.size();
    if (n == 0)
        return std::nullopt;
    QStringList pieces;
    qsizetype p = 0;
    while (p < n) {
        const qsizetype longest = std::min(kMaxSyllableLength, n - p);
        // A syllable of one character is accepted only as the last character of the token. So
        // "baa" is ba and a, but "aba" fails at once, since neither "aba" nor "ab" is a syllable.
        // This keeps stray vowels inside a word from making it look like pinyin.
        const qsizetype shortest = p == n - 1 ? 1 : 2;
        bool matched = false;
        for (qsizetype length = longest; length >= shortest; --length) {
            QString piece;
            for (qsizetype c = p; c < p + length; ++c)
                piece += chars.at(c);
            if (syllables.contains(piece)) {
                pieces.append(piece);
                p += length;
                matched = true;
                break;
            }
        }
        if (!matched)
            return std::nullopt;
    }
    return pieces;
}

std::optional<QStringList> PinyinDetector::parseShuangpin(const QString& token) {
    const auto decoded = ShuangpinDecoder::decode(token);
    if (!decoded)
        return std::nullopt;
    const QStringList pieces = pinyintext::splitDroppingEmpty(*decoded, u' ');
    if (pieces.isEmpty())
        return std::nullopt;
    const auto& valid = validSyllables();
    // The decoder's output is checked against the same syllables as full pinyin, and a single
    // unknown piece rejects the token.
    if (!std::all_of(pieces.cbegin(), pieces.cend(),
                     [&valid](const QString& s) { return valid.contains(s); }))
        return std::nullopt;
    return pieces;
}

std::optional<QStringList> PinyinDetector::parse(const QString& lowered, Mode mode) const {
    return mode == Mode::shuangpin ? parseShuangpin(lowered) : greedyParse(lowered, validSyllables());
}

// The order of the tests is the policy: length comes before the dictionary, and the dictionary
// before the parse. "long" is therefore English although it is also a syllable, and "hen" is too
// short although the dictionary holds it.
PinyinDetector::Verdict PinyinDetector::evaluate(const QString& token, Mode mode) const {
    const QString lowered = pinyintext::normalized(pinyintext::lowered(token));
    if (pinyintext::characterCount(lowered) < 4)
        return Verdict::tooShort();
    if (m_dictionary.contains(lowered))
        return Verdict::english();
    if (auto syllables = parse(lowered, mode))
        return Verdict::pinyin(std::move(*syllables));
    return Verdict::notPinyin();
}

bool PinyinDetector::isCommandTranslationEnglishWord(const QString& word) const {
    const QString lowered = pinyintext::normalized(pinyintext::lowered(word));
    if (m_dictionary.contains(lowered) || canonicalEnglishPinyinLoans().contains(lowered))
        return true;
    const QStringList chars = pinyintext::characters(lowered);
    // At least six characters leaves a stem of three or more, so syllables such as "ming" or
    // "ying" are not taken for English -ing forms.
    if (chars.size() < 6 || !lowered.endsWith(QLatin1String("ing")))
        return false;
    const QStringList stemChars = chars.first(chars.size() - 3);
    const QString stem = stemChars.join(QString());
    // The second lookup restores a dropped e: "making" has the stem "mak", found as "make".
    if (m_dictionary.contains(stem) || m_dictionary.contains(stem + u'e'))
        return true;
    // Undoes a doubled final consonant: "stopping" gives "stopp", then "stop". "beijing" has the
    // stem "beij", with no doubled ending, and stays non-English unless the dictionary lists it or
    // one of its stems.
    if (stemChars.size() >= 2 && stemChars.at(stemChars.size() - 1) == stemChars.at(stemChars.size() - 2))
        return m_dictionary.contains(stemChars.first(stemChars.size() - 1).join(QString()));
    return false;
}

// Returns the text to translate: the token itself when read as full pinyin, or its shuangpin
// syllables joined by spaces. nullopt means that the token is not to be forced.
std::optional<QString> PinyinDetector::forcedTranslationToken(const QString& token, bool shuangpin) const {
    std::optional<QString> xiaohe;
    if (shuangpin) {
        if (const auto syllables = parseShuangpin(token))
            xiaohe = syllables->join(u' ');
    }
    // This parse sees the token as written, whereas the dictionary lookup below folds case first.
    const bool parsesAsFullPinyin = greedyParse(token, validSyllables()).has_value();
    const QString lowered = pinyintext::normalized(pinyintext::lowered(token));
    if (m_dictionary.contains(lowered)) {
        // Short dictionary words that are also pinyin, such as "hen" or "man", go to translation
        // as they stand, even when a shuangpin reading exists.
        if (pinyintext::characterCount(token) <= 3 && parsesAsFullPinyin)
            return token;
        // A longer English word gives way only to a shuangpin reading that the decoder knows as an
        // exact phrase; any weaker reading leaves it English.
        if (xiaohe && FullPinyinDecoder::shared().analyze(*xiaohe, 1).source ==
                          FullPinyinDecoder::CandidateSource::exactPhrase)
            return xiaohe;
        return std::nullopt;
    }
    // Outside the dictionary no phrase match is needed, and the shuangpin reading wins over the
    // full one.
    if (xiaohe)
        return xiaohe;
    if (parsesAsFullPinyin)
        return token;
    return std::nullopt;
}

// The dictionary plays no part here, so an English word that happens to parse is split too. Words
// that do not parse keep their spelling and case, while parsed ones come back in lower case:
// "Mingbai ok" becomes "ming'bai ok". Runs of spaces shrink to one.
QString PinyinDetector::syllabify(const QString& text, Mode mode) const {
    QStringList words = pinyintext::splitDroppingEmpty(text, u' ');
    for (QString& word : words) {
        if (const auto syllables = parse(pinyintext::lowered(word), mode))
            word = syllables->join(u'\'');
    }
    return words.join(u' ');
}

} // namespace quill
