#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace quill {

/// One conversion in the history (a row of table "history").
struct HistoryRecord {
    std::optional<qint64> id; ///< absent before insertion
    QString createdAt;        ///< ISO 8601 internet date-time, UTC ("2024-05-01T08:30:00Z")
    QString original;
    QString translation;
    std::optional<QString> appBundleID;
    qint64 latencyMs = 0;
    bool starred = false;

    friend bool operator==(const HistoryRecord&, const HistoryRecord&) = default;
};

} // namespace quill
