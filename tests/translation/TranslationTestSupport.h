#pragma once

#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/Logger.h"
#include "pinyin/PinyinDetector.h"
#include "providers/AsyncTestSupport.h"
#include "providers/OfficialSessionProviding.h"
#include "settings/SettingsStore.h"
#include "support/CapturingLogger.h"
#include "translation/CustomRequestSender.h"
#include "translation/NetworkPathMonitor.h"
#include "translation/TranslationClient.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdlib>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>

/// Readable strings in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace quill::test {

using ReplyResult = Result<HTTPReply, RequestError>;

/// An HTTP reply as a transport returns it.
ReplyResult httpReply(int status, QByteArray body = "{}",
                      QList<std::pair<QByteArray, QByteArray>> headers = {});
/// A reply that is not an HTTP response at all.
ReplyResult nonHTTPReply();
ReplyResult requestError(RequestError error);

/// An OpenAI-compatible chat reply whose message is `text`.
QByteArray openAIReply(const QString& text);
/// The JSON text of a command-translation answer.
QString commandAnswer(const QString& status, const QString& text, const QString& inputType,
                      std::optional<QString> interpretedChinese = std::nullopt);
/// The decoded JSON body of a request.
QJsonObject bodyOf(const HTTPRequest& request);

/// The official session: a held session and replies scripted per URL path; an unscripted settlement is
/// answered 200, anything else 404.
class FakeOfficialSession final : public OfficialSessionProviding {
public:
    struct Sent {
        HTTPRequest request;
        QString baseURL;
        [[nodiscard]] QString path() const { return request.url().path(); }
    };

    std::optional<OfficialAuthSession> session;
    std::map<QString, std::deque<ReplyResult>> scripted;
    QList<Sent> sent;
    /// Runs as each request is sent, before its reply is chosen.
    std::function<void(const HTTPRequest&)> onSend;

    void script(const QString& path, ReplyResult reply) { scripted[path].push_back(std::move(reply)); }
    [[nodiscard]] QList<Sent> sentTo(const QString& path) const;
    /// The outcomes of the settlement requests sent so far, with their identifiers.
    [[nodiscard]] QList<std::pair<QString, QString>> settlements() const;

    QCoro::Task<Result<OfficialAuthSession, RequestError>> ensureSession(QString baseURL) override;
    QCoro::Task<std::optional<OfficialAuthSession>> currentSession() override;
    QCoro::Task<std::optional<OfficialAuthSession>> reloadCurrentSession() override;
    QCoro::Task<Result<HTTPReply, RequestError>> data(HTTPRequest request, QString baseURL,
                                                      std::stop_token stop) override;
};

/// The custom route's sender: scripted replies in order, every request recorded with its deadline.
class FakeCustomSender final : public CustomRequestSender {
public:
    struct Sent {
        HTTPRequest request;
        Nanoseconds deadline;
    };

    std::deque<ReplyResult> replies;
    QList<Sent> sent;
    std::function<void(const HTTPRequest&)> onSend;

    QCoro::Task<Result<HTTPReply, RequestError>> send(HTTPRequest request, Nanoseconds deadline,
                                                      std::stop_token stop) override;
};

/// A path monitor driven by the test.
class FakeNetworkPathMonitor final : public NetworkPathMonitor {
public:
    void start(UpdateHandler onUpdate) override { handler = std::move(onUpdate); }
    void report(bool usable) { handler(usable); }

    UpdateHandler handler;
};

/// The official connection of the tests' client.
LLMConnectionSnapshot officialConnection(LLMProvider provider = LLMProvider::openai,
                                         QString model = QStringLiteral("house-model"));
/// A custom connection to an OpenAI-compatible endpoint on the local host.
LLMConnectionSnapshot customConnection(QString model = QStringLiteral("custom-model"));

/// A client on a virtual clock with fakes around it; the callbacks' calls are recorded.
class ClientHarness {
public:
    static inline const QString kOfficialBase = QStringLiteral("https://api.example.test");
    static inline const QString kIdentity = QStringLiteral("install-0123456789");

    ClientHarness();
    ~ClientHarness();

    /// (Re)builds the client; the connection callback is left out unless `useConnection` is set.
    void build();
    TranslationClient& client() { return *m_client; }

    /// Runs `task` until it ends, delivering posted work (time stands still); aborts when it does not end.
    template <typename T> T run(QCoro::Task<T> task);
    void run(QCoro::Task<void> task);
    /// Starts `task`; its end is seen in the returned flag. Drive it with `clock`.
    std::shared_ptr<bool> start(QCoro::Task<void> task);

    /// Sends one request inside a fresh invocation on `connection`.
    TranslationResult sendChat(const LLMConnectionSnapshot& connection, ChatRequest request);
    /// A command-translation request for `text` with a system and a user message.
    static ChatRequest commandRequest(const QString& text = QStringLiteral("我在学习英语。"));

    /// The "msg" of every log line written so far.
    [[nodiscard]] QStringList logMessages() const;
    /// The parsed log lines with the message `msg`.
    [[nodiscard]] QList<QJsonObject> logLines(const QString& msg) const;

    VirtualClock clock;
    DefaultsStore defaults;
    SettingsStore settingsStore{defaults};
    FakeOfficialSession session;
    std::shared_ptr<FakeCustomSender> sender = std::make_shared<FakeCustomSender>();
    FakeNetworkPathMonitor* monitor = nullptr;

    // Callback inputs and records.
    std::optional<LLMConnectionSnapshot> connection;
    ProviderAdapter::Route route = ProviderAdapter::Route::custom;
    std::optional<QString> apiKey;
    int routeCalls = 0;
    int apiKeyCalls = 0;
    int connectionCalls = 0;
    QList<std::pair<LLMConnectionSnapshot, bool>> customResults;
    QList<CreditReport> creditReports;
    QList<OfficialAuthSession> readySessions;
    QList<bool> networkStatuses;
    Nanoseconds invocationTimeout = std::chrono::seconds(20);

    static const PinyinDetector& detector();

private:
    CapturingLogger m_log{clock};
    std::unique_ptr<TranslationClient> m_client;
};

namespace detail {
QCoro::Task<void> finish(QCoro::Task<void> task, std::shared_ptr<bool> done);
} // namespace detail

template <typename T> T ClientHarness::run(QCoro::Task<T> task) {
    auto out = std::make_shared<std::optional<T>>();
    [[maybe_unused]] auto running = detail::store(std::move(task), out);
    for (int turn = 0; turn < 100 && !out->has_value(); ++turn) {
        clock.settle();
    }
    if (!out->has_value()) {
        ADD_FAILURE() << "the task did not finish";
        std::abort();
    }
    return std::move(**out);
}

} // namespace quill::test
