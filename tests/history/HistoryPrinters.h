/*
 * Gives GoogleTest readable text for the history types when a comparison fails. It finds PrintTo
 * through the namespace of the value's type, so the Qt overloads stand in the global namespace and
 * the others in quill; an overload placed elsewhere may be passed over for generic output.
 */
#pragma once

#include "history/HistoryRecord.h"
#include "history/TypingBucket.h"
#include "history/TypingDay.h"
#include "history/VocabRecord.h"

#include <QDate>
#include <QString>
#include <ostream>

// Readable values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QDate& d, std::ostream* os) {
    *os << d.toString(Qt::ISODate).toStdString();
}

namespace quill {

// Texts are printed without quotes here, so an empty one leaves a gap. A missing id or app prints
// as "none", and the id is only dereferenced when present.
inline void PrintTo(const HistoryRecord& r, std::ostream* os) {
    *os << "{id " << (r.id ? std::to_string(*r.id) : "none") << ", " << r.createdAt.toStdString() << ", "
        << r.original.toStdString() << " -> " << r.translation.toStdString() << ", app "
        << r.appBundleID.value_or(QStringLiteral("none")).toStdString() << ", " << r.latencyMs << " ms"
        << (r.starred ? ", starred" : "") << '}';
}
inline void PrintTo(const VocabRecord& v, std::ostream* os) {
    *os << '{' << v.word.toStdString() << " x" << v.count << ", " << v.lastUsed.toStdString() << '}';
}
inline void PrintTo(const TypingDay& d, std::ostream* os) {
    *os << '{' << d.date.toString(Qt::ISODate).toStdString() << ": " << d.words << '}';
}
inline void PrintTo(const TypingBucket& b, std::ostream* os) {
    *os << '{' << b.start.toString(Qt::ISODate).toStdString() << ".."
        << b.end.toString(Qt::ISODate).toStdString() << ": " << b.words << '}';
}

} // namespace quill
