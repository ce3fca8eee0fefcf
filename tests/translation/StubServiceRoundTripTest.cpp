/*
 * Runs real translation requests through local stub servers, from the client down to the network
 * transports. The fixture starts an HTTPS stub as the hosted service and a plain HTTP stub as a
 * custom endpoint, then builds session, logger and client on top of them; the connection given to
 * a request decides which stub is reached. Calls are asynchronous, so tests wait in an event loop
 * and treat a missing result as a timeout. One test settles deliveries with the hosted service,
 * one uses the custom endpoint, and one drives the preset editor's connection test.
 */
#include "TranslationTestSupport.h"
#include "core/async/RealClock.h"
#include "platform/secret/InMemorySecrets.h"
#include "presets/CustomAPIEditor.h"
#include "presets/PresetStore.h"
#include "providers/CustomAPITransport.h"
#include "providers/OfficialSessionClient.h"
#include "settings/SystemKeychainAccessor.h"
#include "stub-service/StubService.h"
#include "translation/CustomConnectionTester.h"
#include "translation/CustomTransportSender.h"
#include "translation/SettlementOutbox.h"
#include "translation/TranslationOperations.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <gtest/gtest.h>

namespace quill {
namespace {

using stub::HostedService;
using stub::StubService;
using namespace std::chrono_literals;

using test::awaitInLoop;
using test::waitUntil;

/// One command request of the client through the loopback stub on both routes: the hosted service
/// over TLS with a real installation session, and an OpenAI-compatible endpoint over plain HTTP.
class StubServiceRoundTripTest : public testing::Test {
protected:
    // The order matters: the stubs have to run before their addresses and certificate are used,
    // trust has to be set up before the first TLS connection, and the client comes last because it
    // is given the logger and the session.
    void SetUp() override {
        if (!QSslSocket::supportsSsl()) {
            GTEST_SKIP() << "no TLS backend";
        }
        // The setting applies to the whole process. A proxy configured on the machine could
        // otherwise receive requests meant for the loopback stubs.
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        ASSERT_TRUE(hosted.start().ok());
        ASSERT_TRUE(custom.start().ok());
        service = &hosted.enableHostedService();
        // The default configuration is shared by the process, so it is kept for TearDown. The copy
        // adds the stub's certificate to the existing authorities instead of replacing them;
        // certificate checks stay on, and the handshake is a real one.
        savedTls = QSslConfiguration::defaultConfiguration();
        QSslConfiguration trusting = savedTls;
        trusting.addCaCertificates(QSslCertificate::fromData(hosted.certificatePem()));
        QSslConfiguration::setDefaultConfiguration(trusting);

        // The session keeps its data in the in-memory secrets, so a run starts without a stored
        // installation and leaves nothing in the system's keychain. The lambda passes the redirect
        // guard and the stop token on unchanged.
        session = std::make_unique<OfficialSessionClient>(
            hosted.baseURL(), std::make_shared<SystemKeychainAccessor>(secrets),
            [this](HTTPRequest request, OfficialSessionClient::RedirectGuard guard, std::stop_token stop) {
                return officialTransport.send(std::move(request), std::move(guard), std::move(stop));
            },
            [] { return QString(64, u'0'); });
        Logger::Options options;
        options.logDirectory = logDir.path();
        options.console = [](const QByteArray&) {};
        logger = std::make_unique<Logger>(std::move(options));
        TranslationClientCallbacks callbacks;
        // The reports are collected in the fixture, which lets a test check both their values and
        // how many arrived.
        callbacks.credits = [this](const CreditReport& report) { credits.append(report); };
        client = std::make_unique<TranslationClient>(
            TranslationClient::Dependencies{.logger = *logger,
                                            .settingsStore = settingsStore,
                                            .detector = test::ClientHarness::detector(),
                                            .officialSession = *session,
                                            .defaults = defaults,
                                            .clock = RealClock::shared(),
                                            .customSender =
                                                std::make_shared<CustomTransportSender>(customTransport),
                                            .pathMonitor = std::make_unique<test::FakeNetworkPathMonitor>(),
                                            .officialBaseURL = hosted.baseURL()},
            std::move(callbacks));
    }

    // The client goes first, while the session, the logger and the list written by its callback
    // still exist. Only then is the process-wide TLS configuration put back, so later tests do not
    // trust this stub.
    void TearDown() override {
        client.reset();
        QSslConfiguration::setDefaultConfiguration(savedTls);
    }

    // Runs one command request to its end and returns nullopt if no result came in time. That is
    // different from a result holding an error, so callers check the two separately. The request
    // is sent from inside the invocation, which binds it to the given connection.
    std::optional<TranslationResult> translate(const LLMConnectionSnapshot& connection) {
        TranslationClient& translator = *client;
        return awaitInLoop(
            translator.withInvocation(connection, true, {}, [&translator](const TranslationInvocation& i) {
                return translator.sendChat(&i, test::ClientHarness::commandRequest());
            }));
    }

    const QString answer = test::commandAnswer(QStringLiteral("ok"), QStringLiteral("I am learning English."),
                                               QStringLiteral("chinese"), QStringLiteral("我在学习英语"));
    StubService hosted{StubService::Scheme::https};
    StubService custom;
    HostedService* service = nullptr;
    QSslConfiguration savedTls;
    secret::InMemorySecrets secrets;
    QTemporaryDir logDir;
    DefaultsStore defaults;
    SettingsStore settingsStore{defaults};
    OfficialSessionTransport officialTransport; // after the stubs: its connections close first
    CustomAPITransport customTransport{RealClock::shared()};
    std::unique_ptr<OfficialSessionClient> session;
    std::unique_ptr<Logger> logger;
    // Declared before the client, so it outlives the callback that appends to it.
    QList<CreditReport> credits;
    std::unique_ptr<TranslationClient> client;
};

TEST_F(StubServiceRoundTripTest, OfficialRouteTranslatesAndSettlesDelivery) {
    // One setting serves both translations below: the stub keeps giving this text until it is
    // changed.
    hosted.setModelText(answer);
    LLMConnectionSnapshot connection;
    connection.route = ProviderAdapter::Route::official;
    connection.baseURL = hosted.baseURL();
    connection.modelName = QStringLiteral("house-model");

    // The first request bootstraps the installation: no identity was active when it went out, so its
    // figures are not shown.
    const auto first = translate(connection);
    ASSERT_TRUE(first.has_value()) << "no answer in time";
    ASSERT_TRUE(first->ok()) << first->error().message.toStdString();
    EXPECT_TRUE(credits.isEmpty());
    const auto second = translate(connection);
    ASSERT_TRUE(second.has_value() && second->ok());
    // Two translations have finished but there is a single report, which belongs to the second
    // one.
    EXPECT_EQ(credits, (QList<CreditReport>{{100, 0, CreditReport::Status::ok}}));

    // These pointers refer into the two results, so both must stay alive while they are used. The
    // first output is later cancelled and the second confirmed, which gives one settlement of each
    // kind.
    const TranslationOutput* dropped = first->value().output();
    const TranslationOutput* delivered = second->value().output();
    ASSERT_TRUE(dropped && delivered);
    EXPECT_EQ(delivered->text, QStringLiteral("I am learning English."));
    ASSERT_EQ(dropped->settlementIDs.size(), 1);
    ASSERT_EQ(delivered->settlementIDs.size(), 1);

    int settled = 0;
    // The outputs are taken by value, so the coroutine owns them while it is suspended. The client
    // and the counter are references and have to outlive it. Awaiting one call before starting the
    // next fixes the order: cancel, then confirm.
    const auto settle = [](TranslationClient& translator, TranslationOutput cancelled,
                           TranslationOutput confirmed, int& count) -> QCoro::Task<void> {
        co_await translator.cancelDelivery(std::move(cancelled));
        ++count;
        co_await translator.confirmDelivery(std::move(confirmed));
        ++count;
    };
    // The task is kept in a variable until the end of the test although nobody awaits it; progress
    // is read from the counter, which reaches 2 only after both calls have returned.
    [[maybe_unused]] auto running = settle(*client, *dropped, *delivered, settled);
    ASSERT_TRUE(waitUntil([&] { return settled == 2; }));
    const auto outcomes = service->settlements();
    // The service's own record is checked by identifier, so swapped outcomes would be noticed even
    // though both settlements arrived.
    EXPECT_EQ(outcomes.at(dropped->settlementIDs.first()), QStringLiteral("cancel"));
    EXPECT_EQ(outcomes.at(delivered->settlementIDs.first()), QStringLiteral("confirm"));
    // A new outbox over the same defaults sees what the client stored there. Empty means that
    // neither settlement is still waiting to be sent.
    EXPECT_TRUE(SettlementOutbox(defaults).queued().empty());
    // One report came from the second translation and one from the confirmation, so 1 + 1 = 2; the
    // cancellation adds none.
    EXPECT_EQ(credits.size(), 2) << "the confirmation's figures pass the gate too";
}

TEST_F(StubServiceRoundTripTest, CustomRouteTranslates) {
    custom.setModelText(answer);
    LLMConnectionSnapshot connection = test::customConnection(QStringLiteral("e2e-model"));
    // The base address includes the version part, and the transport appends "/chat/completions" to
    // it. The request path checked below shows the joined result.
    connection.baseURL = custom.baseURL() + QStringLiteral("/v1");

    const auto result = translate(connection);
    ASSERT_TRUE(result.has_value()) << "no answer in time";
    ASSERT_TRUE(result->ok()) << result->error().message.toStdString();
    EXPECT_EQ(result->value().output()->text, QStringLiteral("I am learning English."));
    // A custom endpoint has nothing to settle, so the output carries no identifiers. The checks at
    // the end confirm that the hosted service was not contacted at all and that no credit figures
    // were reported.
    EXPECT_TRUE(result->value().output()->settlementIDs.isEmpty());
    const auto requests = custom.requests(StubService::kOpenAIChat);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].path, QStringLiteral("/v1/chat/completions"));
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer sk-test-key");
    EXPECT_TRUE(credits.isEmpty());
    EXPECT_TRUE(hosted.requests().isEmpty());
}

/// Answers every question of the editor with "stay".
class StayingPrompts final : public CustomAPIEditorPrompts {
public:
    LeaveChoice askToSaveChanges(const QString&, const QString&) override { return LeaveChoice::stay; }
    bool confirmRemoval(const QString&, const QString&) override { return false; }
    std::optional<QString> askForName(const QString&, const QString&) override { return std::nullopt; }
};

TEST_F(StubServiceRoundTripTest, EditorConnectionTestReachesTheDraftEndpointAndRecordsTheSavedPresetsState) {
    // The objects build on each other in this order, and the editor comes last. It reaches the
    // tester through a reference in its callback, so it has to be destroyed before the tester, the
    // store and the prompts.
    TranslationOperations operations(*client);
    CustomConnectionTester tester(*client, operations.connectionTestTranslation());
    SystemKeychainAccessor keychain(secrets);
    PresetStore store(
        PresetStore::Dependencies{defaults, keychain, *logger, *session, RealClock::shared(), {}});
    StayingPrompts prompts;
    CustomAPIEditor editor(
        store,
        [&tester](LLMConnectionSnapshot snapshot, std::stop_token stop) {
            return tester.test(std::move(snapshot), std::move(stop));
        },
        prompts, RealClock::shared());
    const QString key = QStringLiteral("sk-stub-editor-key-0001");
    // The draft is created, filled in and given its key before saving. Saving must succeed first,
    // because the connection states checked below are looked up in the store under the preset's
    // identifier.
    editor.create();
    editor.update([this](APIPreset& p) {
        p.baseURL = custom.baseURL() + QStringLiteral("/v1");
        p.modelName = QStringLiteral("e2e-model");
    });
    editor.updateKey(key);
    ASSERT_TRUE(editor.save(true));
    const QString id = editor.draft()->id;

    struct Case {
        std::optional<stub::StubReply> reply;
        bool succeeded;
        QString message;
        PresetConnectionStatus status;
    };
    // Success comes before failure, so the second round has to replace a stored "ok" with "fail".
    // The 401 body repeats the API key on purpose, as a server might, to show that it does not
    // reach the details.
    const std::vector<Case> cases{
        {std::nullopt, true, QStringLiteral("已取得完整译文，请确认表达符合预期"),
         PresetConnectionStatus::ok},
        {stub::StubReply::json(
             R"({"error":{"code":"invalid_api_key","message":"bad key sk-stub-editor-key-0001"}})", 401),
         false, QStringLiteral("认证失败，请检查 API Key"), PresetConnectionStatus::fail},
    };
    for (const auto& c : cases) {
        custom.setModelText(answer);
        // A queued reply takes precedence over the model text for one request. Without one, the
        // stub answers with the normal translation.
        if (c.reply) {
            custom.enqueue(StubService::kOpenAIChat, *c.reply);
        }
        editor.test();
        // The test runs in the background: the editor reports it as running right after the call,
        // and the report is read only once that state has ended.
        EXPECT_TRUE(editor.testing());
        ASSERT_TRUE(waitUntil([&] { return !editor.testing(); })) << "no answer in time";
        ASSERT_TRUE(editor.report());
        EXPECT_EQ(editor.report()->succeeded, c.succeeded);
        EXPECT_EQ(editor.report()->message, c.message);
        // Both views must agree: the state stored for this preset and the overall connection state
        // of the store.
        EXPECT_EQ(store.customConnectionStatuses().at(id), c.status);
        EXPECT_EQ(store.connectionStatus(), c.status);
        if (!c.succeeded) {
            ASSERT_TRUE(editor.report()->details);
            EXPECT_FALSE(editor.report()->details->contains(key)) << "the key is hidden from the details";
        }
    }
    // Two rounds give exactly two requests, so the rejected key was not tried again. The first one
    // carries the key entered in the editor, which shows that the test used the draft's own
    // connection.
    const auto requests = custom.requests(StubService::kOpenAIChat);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer " + key.toUtf8());
    EXPECT_TRUE(hosted.requests().isEmpty());
}

} // namespace
} // namespace quill
