#pragma once

#include "history/HistoryRecord.h"
#include "history/VocabRecord.h"

#include <QList>
#include <QMap>
#include <QString>

namespace quill {

/// What the activity page shows of the history store, read in one go.
struct HistoryStatistics {
    QList<HistoryRecord> records;      ///< newest first
    QList<VocabRecord> vocabulary;     ///< highest count first
    QMap<QString, qint64> dailyCounts; ///< day key ("yyyy-MM-dd") → rows
};

} // namespace quill
