#pragma once

#include "providers/ProviderAdapter.h"
#include "settings/LLMProvider.h"

#include <QString>
#include <optional>

namespace quill {

/// The connection one translation call uses, resolved once and fixed for the whole call.
struct LLMConnectionSnapshot {
    QString presetID;
    qint64 revision = 0;
    ProviderAdapter::Route route = ProviderAdapter::Route::official;
    LLMProvider provider = LLMProvider::openai;
    QString baseURL;   ///< as stored in the preset; validated again when the URL is built
    QString modelName; ///< as stored
    QString apiKey;    ///< the API key of a custom preset
    /// A problem found while resolving (an unreadable key, say); the call fails with it at once.
    std::optional<QString> configurationIssue;

    friend bool operator==(const LLMConnectionSnapshot&, const LLMConnectionSnapshot&) = default;
};

} // namespace quill
