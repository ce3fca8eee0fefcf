/*
 * Runs the sentence command through a real translation client, preset store and history database
 * against two stub services. The constructor builds from the bottom up, from stubs and TLS trust
 * through session, presets and client to translator and history, because later objects refer to
 * earlier ones. The destructor therefore stops the command first, lets outstanding requests end,
 * and then releases users before what they use. Tests script both stubs with `answer` and read
 * back the requests and rows.
 */
#include "ServiceRig.h"

#include "core/json/JsonReader.h"
#include "stub-service/DialectReplies.h"
#include "translation/CustomTransportSender.h"
#include "translation/NetworkPathMonitor.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslSocket>

namespace quill::e2e {

namespace {

/// A network that is always there: the path monitor never reports a change.
class SteadyNetwork final : public NetworkPathMonitor {
public:
    void start(UpdateHandler) override {}
};

} // namespace

ServiceRig::ServiceRig(Clock& clock)
    : DesktopRig(clock) {
    // Process-wide: sockets without a proxy of their own connect directly to the stubs.
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    // Checked left to right, so a failure leaves the later stubs unstarted. Returning here leaves
    // the objects created below null, which the destructor has to allow for.
    if (!QSslSocket::supportsSsl() || !custom.start().ok() || !hosted.start().ok()) {
        return;
    }
    hostedService = &hosted.enableHostedService();
    // The default TLS configuration is shared by the whole process, so it is saved for the
    // destructor to put back. The stub's certificate is added to the existing authorities, not put
    // in their place.
    m_savedTls = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = m_savedTls;
    trusting.addCaCertificates(QSslCertificate::fromData(hosted.certificatePem()));
    QSslConfiguration::setDefaultConfiguration(trusting);

    session = std::make_unique<OfficialSessionClient>(
        hosted.baseURL(), std::make_shared<SystemKeychainAccessor>(secrets),
        [this](HTTPRequest request, OfficialSessionClient::RedirectGuard guard, std::stop_token stop) {
            return officialTransport.send(std::move(request), std::move(guard), std::move(stop));
        },
        [] { return QString(64, u'0'); });
    presets = std::make_unique<PresetStore>(PresetStore::Dependencies{defaults, keychain, logger, *session,
                                                                      clock, [] { return DeviceProfile{}; }});

    // As the application wires the client to the active preset; only the official service's address is
    // the stub's instead of the product's.
    TranslationClientCallbacks callbacks;
    // Takes a new snapshot on every call, so a preset switched during a test shows up in the next
    // one.
    callbacks.connection = [this] {
        auto snapshot = presets->connectionSnapshot();
        if (snapshot.route == ProviderAdapter::Route::official) {
            snapshot.baseURL = hosted.baseURL();
        }
        return snapshot;
    };
    callbacks.customResult = [this](const LLMConnectionSnapshot& snapshot, bool succeeded) {
        presets->recordCustomResult(snapshot,
                                    succeeded ? PresetConnectionStatus::ok : PresetConnectionStatus::fail);
    };
    // Any status other than `ok` counts as a failure, but the amounts are passed on either way.
    callbacks.credits = [this](const CreditReport& report) {
        presets->applyCreditReport(report.remaining, report.bonus,
                                   report.status == CreditReport::Status::ok ? PresetConnectionStatus::ok
                                                                             : PresetConnectionStatus::fail);
    };
    client = std::make_unique<TranslationClient>(
        TranslationClient::Dependencies{.logger = logger,
                                        .settingsStore = settingsStore,
                                        .detector = detector(),
                                        .officialSession = *session,
                                        .defaults = defaults,
                                        .clock = clock,
                                        .customSender =
                                            std::make_shared<CustomTransportSender>(customTransport),
                                        .pathMonitor = std::make_unique<SteadyNetwork>(),
                                        .officialBaseURL = hosted.baseURL()},
        std::move(callbacks));
    operations = std::make_unique<TranslationOperations>(*client);
    translator = std::make_unique<ClientSentenceTranslator>(*client, *operations);

    HistoryStore::Options historyOptions;
    historyOptions.databasePath = historyDirectory.path() + QStringLiteral("/history.sqlite");
    historyOptions.defaults = &defaults;
    historyOptions.logger = &logger;
    history = std::make_unique<HistoryStore>(historyOptions);
    historySink = std::make_unique<HistoryStoreSink>(*history);

    useCustomPreset();
    startSentenceCommand(*translator, *historySink);
    // Reached only when everything above was built; the rig is ready only if the database opened
    // too.
    m_ready = history->isOpen();
}

ServiceRig::~ServiceRig() {
    // The base destructor would be too late: the translator and history sink the command uses
    // belong to this class and are gone by then.
    shutDown();
    // Requests still on their way (a settlement, a late answer) end against stopped stubs while everything
    // they use is still there.
    custom.stop();
    hosted.stop();
    // The predicate never holds, so each `runUntil` spends its full 20 ms on posted work and
    // network events. Twenty rounds take about 400 ms of real time and, on a virtual clock, also
    // advance it by 20 × 500 ms = 10 s, so delays due in that span fire.
    for (int round = 0; round < 20; ++round) {
        if (isVirtual()) {
            wait(500ms);
        }
        [[maybe_unused]] const bool idle = runUntil([] { return false; }, 20ms);
    }
    translator.reset();
    operations.reset();
    client.reset();
    // Null when the constructor returned early; otherwise queued rows are written before the store
    // goes.
    if (history) {
        history->drainWrites();
    }
    historySink.reset();
    history.reset();
    presets.reset();
    session.reset();
    // Set just before the TLS configuration was saved, so it tells whether there is one to
    // restore.
    if (hostedService) {
        QSslConfiguration::setDefaultConfiguration(m_savedTls);
    }
}

// Built on first use and then shared by every rig in the process.
const PinyinDetector& ServiceRig::detector() {
    static const PinyinDetector shared;
    return shared;
}

void ServiceRig::useCustomPreset() {
    APIPreset preset;
    preset.id = QStringLiteral("e2e-custom");
    preset.name = QStringLiteral("Loopback");
    preset.provider = LLMProvider::openai;
    preset.baseURL = custom.baseURL() + QStringLiteral("/v1");
    preset.modelName = QStringLiteral("e2e-model");
    // `qFatal` ends the whole test process, so no test goes on without this preset.
    if (!presets->saveConfiguration(preset, QStringLiteral("sk-e2e-loopback-key"), true).ok()) {
        qFatal("the loopback preset could not be saved");
    }
}

void ServiceRig::useHostedService() {
    (void)presets->setActive(APIPreset::builtInId());
}

// Gives both stubs the same compact JSON, so the answer holds whichever preset is active. Without
// `interpretedChinese` the key stays present as null: status "a", type "b" and text "c" give
// {"input_type":"b","interpreted_chinese":null,"status":"a","text":"c"}.
void ServiceRig::answer(const QString& status, const QString& inputType, const QString& text,
                        const std::optional<QString>& interpretedChinese) {
    QJsonObject object{{QStringLiteral("status"), status},
                       {QStringLiteral("input_type"), inputType},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("interpreted_chinese"), QJsonValue::Null}};
    if (interpretedChinese) {
        object.insert(QStringLiteral("interpreted_chinese"), *interpretedChinese);
    }
    const QString reply = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    custom.setModelText(reply);
    hosted.setModelText(reply);
}

// Grouped by service, not by time: the custom stub's requests come before the hosted stub's even
// if they arrived later.
QList<stub::StubRequest> ServiceRig::modelRequests() const {
    auto requests = custom.requests(stub::StubService::kOpenAIChat);
    requests.append(hosted.requests(stub::HostedService::kChatCompletions));
    return requests;
}

// Drains pending writes first, since a row inserted just before could otherwise be missing, then
// returns the page in the reverse of the store's order.
QList<HistoryRecord> ServiceRig::historyRows() {
    history->drainWrites();
    auto rows = history->fetchPage(0, 100, false);
    std::reverse(rows.begin(), rows.end());
    return rows;
}

} // namespace quill::e2e
