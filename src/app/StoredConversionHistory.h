#pragma once

#include "flows/ConversionHistory.h"
#include "history/HistoryStore.h"

namespace quill {

/// The flows' history rows, written to the history store.
class StoredConversionHistory final : public ConversionHistory {
public:
    explicit StoredConversionHistory(HistoryStore& store)
        : m_store(store) {}

    void insert(const QString& original, const QString& translation,
                const std::optional<QString>& appBundleID, qint64 latencyMs) override {
        m_store.insert(original, translation, appBundleID, latencyMs);
    }

private:
    HistoryStore& m_store;
};

} // namespace quill
