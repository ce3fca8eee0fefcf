#pragma once

#include <QString>
#include <QtGlobal>

namespace quill {

/// One vocabulary word (a row of table "vocab").
struct VocabRecord {
    QString word;     ///< lower-cased
    qint64 count = 0; ///< occurrences over all counted translations
    QString lastUsed; ///< `createdAt` of the history row that last counted the word

    friend bool operator==(const VocabRecord&, const VocabRecord&) = default;
};

} // namespace quill
