#pragma once

#include "history/HistoryRecord.h"

#include <QList>
#include <QString>

namespace quill {

/// A run of consecutive history records with the same day key, shown under one day header.
struct HistoryDayGroup {
    QString day;
    QList<HistoryRecord> records;

    friend bool operator==(const HistoryDayGroup&, const HistoryDayGroup&) = default;
};

} // namespace quill
