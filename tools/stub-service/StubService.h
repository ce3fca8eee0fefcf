#pragma once

#include "core/Result.h"
#include "stub-service/HostedService.h"
#include "stub-service/StubReply.h"
#include "stub-service/StubRequest.h"
#include "stub-service/StubRoute.h"

#include <QList>
#include <QString>
#include <memory>

namespace quill::stub {

/// A loopback HTTP server standing in for the model endpoints (and, through added routes, for any
/// other service a test talks to). It listens on 127.0.0.1 only and records every request.
///
/// Each request goes to the most recently added route whose method and path pattern match. The route
/// answers with the oldest reply scripted for it by `enqueue`, or else with its handler. Requests
/// that match no route get a 404 JSON error. Handlers run on server threads.
///
/// Built in are the three model dialects under any base path, answering a complete reply that
/// carries `modelText()`: "openai.chat" (POST …/chat/completions), "anthropic.messages"
/// (POST …/messages) and "gemini.generate" (POST …/models/<model>:generateContent).
/// `enableHostedService()` adds the hosted service's endpoints at their own paths.
///
/// An https service presents a self-signed certificate for 127.0.0.1 and localhost, made for this
/// instance; clients trust it by adding `certificatePem()` to their CA certificates.
class StubService {
public:
    enum class Scheme { http, https };

    static inline const QString kOpenAIChat = QStringLiteral("openai.chat");
    static inline const QString kAnthropicMessages = QStringLiteral("anthropic.messages");
    static inline const QString kGeminiGenerate = QStringLiteral("gemini.generate");

    explicit StubService(Scheme scheme = Scheme::http);
    ~StubService();
    StubService(const StubService&) = delete;
    StubService& operator=(const StubService&) = delete;

    /// Binds 127.0.0.1 on `port` (0 picks a free one) and starts serving on its own thread.
    [[nodiscard]] Result<quint16, QString> start(quint16 port = 0);
    /// Stops serving; waiting delays and trickles are cut short. Safe to call more than once.
    void stop();

    [[nodiscard]] quint16 port() const;
    /// "http://127.0.0.1:<port>" (or https)
    [[nodiscard]] QString baseURL() const;
    /// The service's certificate in PEM form; empty for plain http.
    [[nodiscard]] QByteArray certificatePem() const;

    /// Adds the hosted service's routes (once) and returns it for configuration.
    HostedService& enableHostedService();

    /// Adds a route that takes precedence over those added before it.
    void addRoute(StubRoute route);
    /// Scripts the answer to the next request on `routeName`; replies queue up in order.
    void enqueue(const QString& routeName, StubReply reply);
    /// The text the built-in dialect routes answer with.
    void setModelText(const QString& text);
    [[nodiscard]] QString modelText() const;

    [[nodiscard]] QList<StubRequest> requests() const;
    [[nodiscard]] QList<StubRequest> requests(const QString& routeName) const;
    void clearRequests();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quill::stub
