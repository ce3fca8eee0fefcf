#include "flows/LeftMarks.h"

#include "core/text/Text.h"
#include "input/AccessibilityReader.h"

#include <algorithm>

namespace quill {

bool LeftMarks::sameFieldAs(const SentenceCommandRequest& other) const {
    const auto* first = request.delivery.accessibility();
    const auto* second = other.delivery.accessibility();
    return first && second && first->snapshot.processID == second->snapshot.processID &&
           first->snapshot.element == second->snapshot.element;
}

QString LeftMarks::sentence() const {
    const auto& accessibility = *request.delivery.accessibility();
    const qint64 start = accessibility.target.replacementRange.location;
    return accessibility.snapshot.text.mid(start, accessibility.snapshot.caretUTF16 - start);
}

QString LeftMarks::sentenceWith(const QStringList& marks) const {
    return sentence() + marks.join(QString());
}

std::optional<QStringList> LeftMarks::in(const QString& text,
                                         const std::optional<QStringList>& landed) const {
    const auto& then = request.delivery.accessibility()->snapshot;
    return between(text, then.text.mid(then.caretUTF16 + then.selectionLengthUTF16), landed);
}

std::optional<QStringList> LeftMarks::between(const QString& text, const QString& after,
                                              const std::optional<QStringList>& landed) const {
    const auto& then = request.delivery.accessibility()->snapshot;
    const QString before = then.text.left(then.caretUTF16);
    if (text.size() < before.size() + after.size() || !text.startsWith(before) || !text.endsWith(after)) {
        return std::nullopt;
    }
    const QString shown = text.mid(before.size(), text.size() - before.size() - after.size());
    // The marks are typed in order and erased from the last: the field holds the first of them. The
    // field is read with its spaces as typed, and the marks are compared the same way.
    // A key counted as erased may have been withheld, and one counted as typed may still come: the
    // marks the field shows are the first of the loading mark in any case.
    for (const QStringList& typed : {landed.value_or(QStringList()), left.characters, loop}) {
        QString joined;
        for (qsizetype count = 0;; ++count) {
            if (joined == shown) {
                return typed.first(count);
            }
            if (count == typed.size() || joined.size() >= shown.size()) {
                break;
            }
            joined += AccessibilityReader::asTyped(typed[count]);
        }
    }
    return std::nullopt;
}

std::optional<QString> LeftMarks::fieldNow(const std::optional<QString>& text) const {
    const auto& accessibility = *request.delivery.accessibility();
    const auto& then = accessibility.snapshot;
    const qint64 start = accessibility.target.replacementRange.location;
    const QString before = then.text.left(start);
    const QString after = then.text.mid(then.caretUTF16 + then.selectionLengthUTF16);
    if (!text || text->size() < before.size() + after.size() || !text->startsWith(before) ||
        !text->endsWith(after)) {
        return std::nullopt;
    }
    const QString shown = text->mid(before.size(), text->size() - before.size() - after.size());
    // The sentence as the user typed it needs no word.
    if (shown == sentence() || shown.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return shown;
}

bool LeftMarks::holdsAMark(const QString& field) const {
    const QString typedSentence = sentence();
    const QString rest = field.startsWith(typedSentence) ? field.mid(typedSentence.size()) : field;
    const QString typed = AccessibilityReader::asTyped((left.characters + loop).join(QString()));
    return std::any_of(rest.cbegin(), rest.cend(),
                       [&typed](QChar c) { return c != u' ' && typed.contains(c); });
}

qlonglong LeftMarks::shownIn(const QString& field) const {
    return holdsAMark(field) ? afterSentence(field).value_or(0) : 0;
}

std::optional<qlonglong> LeftMarks::afterSentence(const QString& field) const {
    const QString typedSentence = sentence();
    if (!field.startsWith(typedSentence)) {
        return std::nullopt;
    }
    return text::graphemeCount(field.mid(typedSentence.size()).trimmed());
}

} // namespace quill
