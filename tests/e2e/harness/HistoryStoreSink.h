/*
 * Passes each history row a flow writes straight on to a `HistoryStore`, unchanged and without
 * buffering.
 */
#pragma once

#include "flows/ConversionHistory.h"
#include "history/HistoryStore.h"

namespace quill::e2e {

/// The flows' history rows into the history store.
class HistoryStoreSink final : public ConversionHistory {
public:
    explicit HistoryStoreSink(HistoryStore& store)
        : m_store(store) {}

    void insert(const QString& original, const QString& translation,
                const std::optional<QString>& appBundleID, qint64 latencyMs) override {
        m_store.insert(original, translation, appBundleID, latencyMs);
    }

private:
    // Held by reference: the store must outlive the sink, so `ServiceRig` resets the sink first.
    HistoryStore& m_store;
};

} // namespace quill::e2e
