// Word extraction for the vocabulary (part of HistoryStore).
#include "core/text/Text.h"
#include "history/HistoryStore.h"

#include <QSet>
#include <algorithm>
#include <unicode/uchar.h>

namespace quill {

namespace {

const QSet<QString>& stopWords() {
    // Built on the first call and shared afterwards. The entries are lower case, so a word must be
    // lowered before it is looked up.
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const auto* word :
             {"a",    "an",    "the", "is",   "am",  "are",  "was",   "were",  "be",     "been", "do",
              "does", "did",   "has", "have", "had", "will", "would", "shall", "should", "may",  "might",
              "can",  "could", "to",  "of",   "in",  "for",  "on",    "with",  "at",     "by",   "from",
              "as",   "into",  "it",  "its",  "i",   "me",   "my",    "we",    "our",    "you",  "your",
              "he",   "him",   "his", "she",  "her", "they", "them",  "their", "this",   "that", "and",
              "or",   "but",   "if",  "not",  "no",  "so",   "very",  "just",  "than",   "too",  "also"}) {
            set.insert(QString::fromLatin1(word));
        }
        return set;
    }();
    return words;
}

/// The separators of a translation: space separators (Zs) and the character tabulation. Line breaks are
/// deliberately not among them.
bool separatesWords(char32_t c) {
    return c == U'\t' || text::generalCategory(c) == U_SPACE_SEPARATOR;
}

// Strips punctuation from both ends and keeps what is inside, so "(don't)," becomes "don't". Gives
// nullopt for a piece that should not be counted.
std::optional<QString> countedWord(std::u32string piece) {
    const auto first = std::find_if_not(piece.begin(), piece.end(), text::isPunctuation);
    const auto last = std::find_if_not(piece.rbegin(), piece.rend(), text::isPunctuation).base();
    // A piece of punctuation alone leaves first at the end and last at the beginning; an empty
    // piece, as between two spaces, leaves them equal.
    if (first >= last) {
        return std::nullopt;
    }
    const std::u32string trimmed(first, last);
    const auto word = text::fromScalars(trimmed);
    // Length is measured in graphemes, not code units, so a letter with combining marks counts
    // once. "ox" is too short and "2024" is all digits, while "mp3" passes.
    if (text::graphemeCount(word) < 3 || std::all_of(trimmed.begin(), trimmed.end(), text::isDecimalDigit)) {
        return std::nullopt;
    }
    auto lower = text::lowerRoot(word);
    if (stopWords().contains(lower)) {
        return std::nullopt;
    }
    return lower;
}

} // namespace

// Words come back in text order with repeats kept, so a caller can count occurrences.
QStringList HistoryStore::extractWords(const QString& text) {
    QStringList words;
    std::u32string piece;
    const auto take = [&] {
        if (auto word = countedWord(std::move(piece))) {
            words.append(std::move(*word));
        }
        // A moved-from string has an unspecified value; clearing makes it a defined empty start
        // for the next piece.
        piece.clear();
    };
    for (const char32_t c : text::scalars(text)) {
        if (separatesWords(c)) {
            take();
        } else {
            piece.push_back(c);
        }
    }
    // The last piece has no separator after it and would be lost without this call.
    take();
    return words;
}

} // namespace quill
