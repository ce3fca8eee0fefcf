/*
 * Collects the history rows in memory in the order the flows insert them, so a test can inspect
 * them without a database.
 */
#pragma once

#include "flows/ConversionHistory.h"

#include <QList>

namespace quill::e2e {

/// Keeps the rows the flows write.
class RecordingHistory final : public ConversionHistory {
public:
    struct Row {
        QString original;
        QString translation;
        // Stays disengaged when the caller has no bundle ID, which keeps that distinct from an
        // empty one.
        std::optional<QString> appBundleID;
        qint64 latencyMs = 0;
    };

    void insert(const QString& original, const QString& translation,
                const std::optional<QString>& appBundleID, qint64 latencyMs) override {
        rows.append({original, translation, appBundleID, latencyMs});
    }

    QList<Row> rows;
};

} // namespace quill::e2e
