/*
 * Builds the surroundings in which TranslationClient is tested: canned replies, fake transports
 * and a harness that wires them together on a virtual clock. A test sets the harness fields and
 * scripts replies, calls build(), then runs a task; the client's requests land in the fakes' sent
 * lists and its callbacks in the harness records. Coroutines advance when the clock is settled, so
 * run() and the destructor both drive it. The client's callbacks point back into the harness,
 * which therefore has to outlive the client.
 */
#include "TranslationTestSupport.h"

#include "core/json/JsonReader.h"
#include "stub-service/DialectReplies.h"

#include <QJsonDocument>

namespace quill::test {

ReplyResult httpReply(int status, QByteArray body, QList<std::pair<QByteArray, QByteArray>> headers) {
    HTTPReply reply;
    reply.body = std::move(body);
    reply.response.url = QUrl(QStringLiteral("https://reply.test/"));
    reply.response.statusCode = status;
    reply.response.headers = std::move(headers);
    return reply;
}

// The body is valid JSON and the response keeps its default state, so the missing HTTP response is
// what sets this reply apart.
ReplyResult nonHTTPReply() {
    HTTPReply reply;
    reply.body = "{}";
    return reply;
}

ReplyResult requestError(RequestError error) {
    return fail(std::move(error));
}

QByteArray openAIReply(const QString& text) {
    return stub::openAIChatBody(text);
}

QString commandAnswer(const QString& status, const QString& text, const QString& inputType,
                      std::optional<QString> interpretedChinese) {
    QJsonObject object{{QStringLiteral("status"), status},
                       {QStringLiteral("text"), text},
                       {QStringLiteral("input_type"), inputType}};
    // Without a value the key is left out altogether, not written as null; an empty string would
    // still be written.
    if (interpretedChinese) {
        object.insert(QStringLiteral("interpreted_chinese"), *interpretedChinese);
    }
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A body that does not parse gives an empty object, so to the caller it looks the same as one with
// missing keys.
QJsonObject bodyOf(const HTTPRequest& request) {
    return json::parseJsonObject(request.body).value_or(QJsonObject{});
}

QList<FakeOfficialSession::Sent> FakeOfficialSession::sentTo(const QString& path) const {
    QList<Sent> matching;
    for (const Sent& one : sent) {
        if (one.path() == path) {
            matching.append(one);
        }
    }
    return matching;
}

// Derived from the recorded requests on each call, in sending order. Repeated settlements stay in
// the list, so a test can notice a duplicate.
QList<std::pair<QString, QString>> FakeOfficialSession::settlements() const {
    QList<std::pair<QString, QString>> result;
    for (const Sent& one : sentTo(QStringLiteral("/v1/credits/settle"))) {
        const QJsonObject body = bodyOf(one.request);
        result.append({body.value(QStringLiteral("settlementId")).toString(),
                       body.value(QStringLiteral("outcome")).toString()});
    }
    return result;
}

// The base URL is ignored. Clearing the session field makes this fail with a network error, which
// is how a test gets the path without a session.
QCoro::Task<Result<OfficialAuthSession, RequestError>> FakeOfficialSession::ensureSession(QString) {
    if (session) {
        co_return OfficialAuthSession(*session); // a copy: returning the member itself would move it out
    }
    co_return fail(RequestError{OfficialSessionError::of(OfficialSessionError::Kind::network)});
}

QCoro::Task<std::optional<OfficialAuthSession>> FakeOfficialSession::currentSession() {
    co_return std::optional<OfficialAuthSession>(session);
}

// Same answer as currentSession(); a test that wants a reload to find something new changes the
// session field first.
QCoro::Task<std::optional<OfficialAuthSession>> FakeOfficialSession::reloadCurrentSession() {
    co_return std::optional<OfficialAuthSession>(session);
}

// The order of steps is part of the contract. The request is recorded first, so a cancelled one
// still counts as sent. onSend runs next and may script a reply or request a stop for this very
// request. A stop seen then ends the call before the queue is touched, leaving the scripted reply
// for the next request to that path.
QCoro::Task<Result<HTTPReply, RequestError>> FakeOfficialSession::data(HTTPRequest request, QString baseURL,
                                                                       std::stop_token stop) {
    sent.append({request, baseURL});
    if (onSend) {
        onSend(request);
    }
    if (stop.stop_requested()) {
        co_return fail(RequestError{CancellationError{}});
    }
    auto& queue = scripted[request.url().path()];
    if (!queue.empty()) {
        ReplyResult reply = std::move(queue.front());
        queue.pop_front();
        co_return reply;
    }
    co_return httpReply(request.url().path() == u"/v1/credits/settle" ? 200 : 404);
}

// One queue serves all paths, unlike the official fake. The stop token is ignored and the deadline
// is recorded but not enforced, so a timeout or cancellation has to be scripted as a reply.
QCoro::Task<Result<HTTPReply, RequestError>> FakeCustomSender::send(HTTPRequest request, Nanoseconds deadline,
                                                                    std::stop_token) {
    sent.append({request, deadline});
    if (onSend) {
        onSend(request);
    }
    if (replies.empty()) {
        co_return httpReply(404);
    }
    ReplyResult reply = std::move(replies.front());
    replies.pop_front();
    co_return reply;
}

LLMConnectionSnapshot officialConnection(LLMProvider provider, QString model) {
    LLMConnectionSnapshot connection;
    connection.route = ProviderAdapter::Route::official;
    connection.provider = provider;
    connection.baseURL = ClientHarness::kOfficialBase;
    connection.modelName = std::move(model);
    return connection;
}

// The preset ID and revision are fixed so that recorded results can be matched to this snapshot.
// The key is padded with whitespace, so code that sends it without trimming differs visibly from
// code that trims.
LLMConnectionSnapshot customConnection(QString model) {
    LLMConnectionSnapshot connection;
    connection.presetID = QStringLiteral("preset-1");
    connection.revision = 3;
    connection.route = ProviderAdapter::Route::custom;
    connection.provider = LLMProvider::openai;
    connection.baseURL = QStringLiteral("http://127.0.0.1:9/v1");
    connection.modelName = std::move(model);
    connection.apiKey = QStringLiteral(" sk-test-key \n");
    return connection;
}

// Starts with a session already held. Its installation ID is kIdentity with whitespace around it,
// so the two compare equal only after trimming.
ClientHarness::ClientHarness() {
    m_log.logger().setDebugEnabled(true);
    OfficialAuthSession held;
    held.installationId = QStringLiteral("  ") + kIdentity + QStringLiteral("\n");
    held.installationToken = QStringLiteral("qx2_token");
    session.session = held;
}

// The client goes first, while the objects it was given still exist. Settling then runs work that
// is already posted, and draining the logger last covers lines written during that work.
ClientHarness::~ClientHarness() {
    m_client.reset();
    clock.settle();
    m_log.logger().drain();
}

// Built on first use and shared by all harnesses in the process.
const PinyinDetector& ClientHarness::detector() {
    static const PinyinDetector shared({}, QStringLiteral("/dev/null")); // no word list: fast and quiet
    return shared;
}

// Call this before client() is used, and again after changing what is read here, such as
// invocationTimeout or whether a connection is set. The callbacks read route, apiKey and the
// connection's value when called, so those may change without a rebuild.
void ClientHarness::build() {
    m_client.reset();
    auto pathMonitor = std::make_unique<FakeNetworkPathMonitor>();
    // Taken before ownership moves to the client below. The pointer does not own the monitor, and
    // a rebuild replaces it.
    monitor = pathMonitor.get();
    TranslationClientCallbacks callbacks;
    callbacks.route = [this] {
        ++routeCalls;
        return route;
    };
    callbacks.apiKey = [this] {
        ++apiKeyCalls;
        return apiKey;
    };
    // Whether the callback exists is decided now, but it dereferences the field later, so the
    // connection must stay set once the client is built with it.
    if (connection) {
        callbacks.connection = [this] {
            ++connectionCalls;
            return *connection;
        };
    }
    callbacks.customResult = [this](const LLMConnectionSnapshot& snapshot, bool succeeded) {
        customResults.append({snapshot, succeeded});
    };
    callbacks.officialSessionReady = [this](const OfficialAuthSession& ready) {
        readySessions.append(ready);
    };
    callbacks.credits = [this](const CreditReport& report) { creditReports.append(report); };
    callbacks.networkStatus = [this](bool available) { networkStatuses.append(available); };
    m_client = std::make_unique<TranslationClient>(
        TranslationClient::Dependencies{.logger = m_log.logger(),
                                        .settingsStore = settingsStore,
                                        .detector = detector(),
                                        .officialSession = session,
                                        .defaults = defaults,
                                        .clock = clock,
                                        .customSender = sender,
                                        .pathMonitor = std::move(pathMonitor),
                                        .officialBaseURL = kOfficialBase,
                                        .invocationTimeout = invocationTimeout},
        std::move(callbacks));
}

// Both parameters are taken by value, so the coroutine frame keeps the task and the flag alive
// after start() has returned. If the task throws, the flag stays false.
QCoro::Task<void> detail::finish(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

std::shared_ptr<bool> ClientHarness::start(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    // QCoro tasks begin running at once and go on when their handle is dropped, so letting this
    // one go out of scope does not stop the work.
    [[maybe_unused]] auto running = detail::finish(std::move(task), done);
    return done;
}

void ClientHarness::run(QCoro::Task<void> task) {
    const auto done = start(std::move(task));
    // A task that ends without suspending needs no turn. The limit of 100 turns a stuck task into
    // a failure instead of a hang.
    for (int turn = 0; turn < 100 && !*done; ++turn) {
        clock.settle();
    }
    if (!*done) {
        ADD_FAILURE() << "the task did not finish";
        std::abort();
    }
}

// Needs build() first. The request is captured by value, while the invocation pointer is passed on
// from inside the callback that receives it.
TranslationResult ClientHarness::sendChat(const LLMConnectionSnapshot& snapshot, ChatRequest request) {
    TranslationClient& translator = client();
    return run(translator.withInvocation(snapshot, true, {},
                                         [&translator, request](const TranslationInvocation& invocation) {
                                             return translator.sendChat(&invocation, request);
                                         }));
}

// The text goes into both the request and its user message, so the two agree. The interaction ID
// is fixed; a test that needs separate interactions sets its own.
ChatRequest ClientHarness::commandRequest(const QString& text) {
    ChatRequest request;
    request.text = text;
    request.messages = {Message{QStringLiteral("system"), QStringLiteral("Translate."), std::nullopt},
                        Message{QStringLiteral("user"), text, std::nullopt}};
    request.route = PromptRoute::commandTranslation;
    request.interactionID = QStringLiteral("interaction-1");
    return request;
}

// A line that does not parse, or has no message, adds an empty string, so the list keeps one entry
// per log line.
QStringList ClientHarness::logMessages() const {
    QStringList messages;
    for (const QString& line : m_log.lines()) {
        messages.append(json::parseJsonObject(line.toUtf8())
                            .value_or(QJsonObject{})
                            .value(QStringLiteral("msg"))
                            .toString());
    }
    return messages;
}

QList<QJsonObject> ClientHarness::logLines(const QString& msg) const {
    return m_log.entries(msg);
}

} // namespace quill::test
