#pragma once

#include <QString>
#include <optional>

namespace quill {

/// Where the flows leave one row per conversion; returns at once, failures are the store's own.
class ConversionHistory {
public:
    virtual ~ConversionHistory() = default;
    virtual void insert(const QString& original, const QString& translation,
                        const std::optional<QString>& appBundleID, qint64 latencyMs) = 0;
};

} // namespace quill
