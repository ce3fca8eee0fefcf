#pragma once

#include "DesktopRig.h"
#include "HistoryStoreSink.h"
#include "flows/ClientSentenceTranslator.h"
#include "history/HistoryStore.h"
#include "pinyin/PinyinDetector.h"
#include "platform/secret/InMemorySecrets.h"
#include "presets/PresetStore.h"
#include "providers/CustomAPITransport.h"
#include "providers/OfficialSessionClient.h"
#include "providers/OfficialSessionTransport.h"
#include "settings/SystemKeychainAccessor.h"
#include "stub-service/HostedService.h"
#include "stub-service/StubService.h"
#include "translation/TranslationClient.h"
#include "translation/TranslationOperations.h"

#include <QSslConfiguration>
#include <QTemporaryDir>

namespace quill::e2e {

/// The whole road: the simulated desktop of `DesktopRig` with the real language-model client (its
/// operations, the official session and the custom-endpoint transport) talking to loopback stubs, the
/// preset store with its keys in an in-memory keychain, and the history store in a folder of its own.
/// The active preset is a custom OpenAI-compatible one at the plain-HTTP stub (`useCustomPreset`, the
/// default) or the built-in one, whose official service is the TLS stub's hosted service
/// (`useHostedService`).
class ServiceRig : public DesktopRig {
public:
    explicit ServiceRig(Clock& clock);
    ~ServiceRig() override;

    /// Whether the loopback stubs could be started (TLS included).
    [[nodiscard]] bool isReady() const { return m_ready; }

    void useCustomPreset();
    void useHostedService();

    /// Every later model request on either route is answered with this command reply.
    void answer(const QString& status, const QString& inputType, const QString& text,
                const std::optional<QString>& interpretedChinese = std::nullopt);
    /// Model requests sent so far on the active route.
    [[nodiscard]] QList<stub::StubRequest> modelRequests() const;
    /// The rows of the history, oldest first, once every queued write has run.
    [[nodiscard]] QList<HistoryRecord> historyRows();

    /// The process-wide detector over the system word list (built once: it is slow).
    [[nodiscard]] static const PinyinDetector& detector();

    stub::StubService custom;
    stub::StubService hosted{stub::StubService::Scheme::https};
    stub::HostedService* hostedService = nullptr;
    secret::InMemorySecrets secrets;
    SystemKeychainAccessor keychain{secrets};
    OfficialSessionTransport officialTransport; // after the stubs: its connections close first
    CustomAPITransport customTransport{clock};
    std::unique_ptr<OfficialSessionClient> session;
    std::unique_ptr<PresetStore> presets;
    std::unique_ptr<TranslationClient> client;
    std::unique_ptr<TranslationOperations> operations;
    std::unique_ptr<ClientSentenceTranslator> translator;
    QTemporaryDir historyDirectory;
    std::unique_ptr<HistoryStore> history;
    std::unique_ptr<HistoryStoreSink> historySink;

private:
    QSslConfiguration m_savedTls;
    bool m_ready = false;
};

} // namespace quill::e2e
