#pragma once

#include "providers/LLMConnectionSnapshot.h"
#include "providers/OfficialAuthSession.h"
#include "providers/ProviderAdapter.h"
#include "translation/CreditReport.h"

#include <QString>
#include <functional>
#include <optional>

namespace quill {

/// How the translation client reaches the active preset and reports back. Every callback is called on
/// the main thread and may be left empty: then the route is custom, there is no API key, the snapshot
/// is built from the settings, and the reports go nowhere.
struct TranslationClientCallbacks {
    /// The route of the active preset (read only to build the fallback snapshot).
    std::function<ProviderAdapter::Route()> route;
    /// The API key of the active preset (read only to build the fallback snapshot).
    std::function<std::optional<QString>()> apiKey;
    /// The full connection of the active preset; when set it is the only source of a call's snapshot.
    std::function<LLMConnectionSnapshot()> connection;
    /// After each call on the custom route: whether it succeeded (abstain and unchanged count as success).
    std::function<void(const LLMConnectionSnapshot&, bool succeeded)> customResult;
    /// The current official session, after each official request that got a reply.
    std::function<void(const OfficialAuthSession&)> officialSessionReady;
    /// Credit figures and the official connection state, as the revision gate lets them through.
    std::function<void(const CreditReport&)> credits;
    /// Whether the network path is usable, on every path update.
    std::function<void(bool available)> networkStatus;
};

} // namespace quill
