/*
 * Works out what an interrupted sentence command left in the sentence's place and names it for the
 * log and the user. read() compares the field's text with the sentence and the English, first
 * exactly, then with white space at the ends ignored; sent() has only the counts of keys that went
 * out. Both give a kind, with the shown text only where a field was read, and code() and text()
 * depend on that value alone.
 */
#include "flows/InterruptedFieldState.h"

namespace quill {

namespace {
// Leading white space stays, unlike with trimmed(), because the start of the text is still
// compared with the start of the sentence.
QString withoutTrailingSpace(QString text) {
    while (!text.isEmpty() && text.back().isSpace()) {
        text.chop(1);
    }
    return text;
}
} // namespace

std::optional<InterruptedFieldState> InterruptedFieldState::read(const QString& text, const QString& before,
                                                                 const QString& sentence,
                                                                 const QString& after,
                                                                 const QString& english) {
    // The length test keeps the two parts from overlapping: with before "ab" and after "bc", the
    // text "abc" passes both other tests but would leave a middle of length -1.
    if (text.size() >= before.size() + after.size() && text.startsWith(before) && text.endsWith(after)) {
        const QString shown = text.mid(before.size(), text.size() - before.size() - after.size());
        const auto state = [&shown](Kind kind) { return InterruptedFieldState{kind, shown}; };
        if (shown == sentence) {
            return state(Kind::untouched);
        }
        if (shown.startsWith(sentence)) {
            return state(Kind::marksLeft);
        }
        // A rich-text field shows an empty paragraph as a line break.
        if (shown.trimmed().isEmpty()) {
            return state(Kind::sentenceDeleted);
        }
        // An empty text is a prefix of every sentence, so the deleted case has to be answered
        // first. Text that begins both the sentence and the English counts as sentence.
        if (sentence.startsWith(shown)) {
            return state(Kind::sentencePartlyDeleted);
        }
        // The English and the space after it, as far as it got.
        const QString typed = english + QLatin1Char(' ');
        if (typed.startsWith(shown)) {
            // With the English "Hi", "H" is partly typed, while "Hi" and "Hi " both count as
            // typed.
            return state(shown.size() >= english.size() ? Kind::englishTyped : Kind::englishPartlyTyped);
        }
    }
    // A field may add or drop a line break or a space at the end of what it shows (a rich editor's last
    // paragraph, an application's own white space): what it holds is still named by what it shows.
    const QString bare = withoutTrailingSpace(text);
    // The field's text has lost its last white space, so an `after` ending in a line break could
    // not match uncut.
    const QString end = withoutTrailingSpace(after);
    if (bare.size() < before.size() + end.size() || !bare.startsWith(before) || !bare.endsWith(end)) {
        return std::nullopt;
    }
    const QString shown =
        withoutTrailingSpace(bare.mid(before.size(), bare.size() - before.size() - end.size()));
    const QString cut = withoutTrailingSpace(sentence);
    const auto state = [&shown](Kind kind) { return InterruptedFieldState{kind, shown}; };
    if (shown == cut) {
        return state(Kind::untouched);
    }
    // Compared with the uncut sentence: for "Hi ", the text "Hi .." is marks left and "Hi.." is
    // not.
    if (shown.startsWith(sentence)) {
        return state(Kind::marksLeft);
    }
    if (shown.isEmpty()) {
        return state(Kind::sentenceDeleted);
    }
    if (cut.startsWith(shown)) {
        return state(Kind::sentencePartlyDeleted);
    }
    if (english.startsWith(shown)) {
        return state(shown.size() >= english.size() ? Kind::englishTyped : Kind::englishPartlyTyped);
    }
    return std::nullopt;
}

std::optional<InterruptedFieldState>
InterruptedFieldState::sent(const ReplaceEngine::ReplaceProgress& progress) {
    if (!progress.touched()) {
        return std::nullopt;
    }
    // Three of five deletions sent is partly deleted, five of five is deleted. Once a letter has
    // gone out, only the typing counts decide.
    if (progress.typed == 0) {
        return InterruptedFieldState{progress.deleted < progress.toDelete ? Kind::sentencePartlyDeleted
                                                                          : Kind::sentenceDeleted,
                                     std::nullopt};
    }
    return InterruptedFieldState{
        progress.typed < progress.toType ? Kind::englishPartlyTyped : Kind::englishTyped, std::nullopt};
}

bool InterruptedFieldState::sentenceLost() const {
    return kind == Kind::sentencePartlyDeleted || kind == Kind::sentenceDeleted;
}

// A kind without a case here or in text() falls through to an empty string, which for the log
// reads as an untouched field.
QString InterruptedFieldState::code() const {
    switch (kind) {
    case Kind::untouched:
        return {};
    case Kind::marksLeft:
        return QStringLiteral("loading_marks_left");
    case Kind::sentencePartlyDeleted:
        return QStringLiteral("sentence_partly_deleted");
    case Kind::sentenceDeleted:
        return QStringLiteral("sentence_deleted");
    case Kind::englishPartlyTyped:
        return QStringLiteral("english_partly_typed");
    case Kind::englishTyped:
        return QStringLiteral("english_typed_unverified");
    case Kind::unread:
        return QStringLiteral("field_unread");
    case Kind::replaced:
        return QStringLiteral("field_replaced");
    case Kind::readsOtherwise:
        return QStringLiteral("field_reads_otherwise");
    }
    return {};
}

QString InterruptedFieldState::text() const {
    // Where the field was read, the user sees what it holds; otherwise what the keys did.
    if ((sentenceLost() || kind == Kind::marksLeft || kind == Kind::readsOtherwise) && shown &&
        !shown->trimmed().isEmpty()) {
        return *shown;
    }
    // Reached with a lost sentence when the field was not read or shows only white space, so the
    // user gets a message instead of a blank.
    switch (kind) {
    case Kind::untouched:
    case Kind::marksLeft:
        return {};
    case Kind::sentencePartlyDeleted:
        return QStringLiteral("原句只删去了一部分");
    case Kind::sentenceDeleted:
        return QStringLiteral("原句已删除，英文未写入");
    case Kind::englishPartlyTyped:
        return QStringLiteral("英文只写入了一部分");
    case Kind::englishTyped:
        return QStringLiteral("英文已写入，未能核对");
    case Kind::unread:
    case Kind::readsOtherwise:
        return QStringLiteral("无法读取输入框，请检查原句");
    case Kind::replaced:
        return QStringLiteral("输入框状态已变化，原文未改动");
    }
    return {};
}

} // namespace quill
