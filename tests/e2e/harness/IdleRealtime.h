#pragma once

#include "input/RealtimeKeyHandling.h"
#include "settings/SettingsStore.h"

namespace quill::e2e {

/// The realtime word flow's key hook with no conversion behind it: it only answers the settings'
/// switch, which the event tap needs before it recognises any space gesture.
class IdleRealtime final : public RealtimeKeyHandling {
public:
    explicit IdleRealtime(const SettingsStore& settings)
        : m_settings(settings) {}

    [[nodiscard]] bool isRealtimeEnabled() const override { return m_settings.settings().realtimeEnabled; }
    [[nodiscard]] QString currentToken() const override { return {}; }
    void handleInvalidation() override {}
    void segmentToken() override {}
    void handleUndo() override {}
    void handleLetter(const QString&) override {}
    void handleBackspace() override {}
    void handlePostReplaceBackspace() override {}
    [[nodiscard]] bool triggerCurrentWord(int, const QDateTime&) override { return false; }

private:
    const SettingsStore& m_settings;
};

} // namespace quill::e2e
