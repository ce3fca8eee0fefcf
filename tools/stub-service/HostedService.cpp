/*
 * Imitates a hosted model service in memory: it registers installations, answers in three model
 * dialects, reports credits, settles charges and takes device profiles. routes() hands out
 * handlers bound to a shared State, and the setters change that same State under one mutex, so
 * behaviour can be switched between requests. A client first registers its token through the
 * bootstrap route and then sends it as a bearer token. Each successful model reply opens a
 * settlement, which the client can later confirm or cancel by its id.
 */
#include "stub-service/HostedService.h"

#include "stub-service/DialectReplies.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <mutex>

namespace quill::stub {

namespace {

QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Refusals share one shape, such as {"error":{"code":"not_found","message":"unknown settlement"}}.
StubReply errorReply(int status, const char* code, const char* message) {
    return StubReply::json(compact({{"error", QJsonObject{{"code", code}, {"message", message}}}}), status);
}

// An empty body fails to parse and an array is not an object, so both give nullopt.
std::optional<QJsonObject> jsonObject(const QByteArray& body) {
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    return document.object();
}

// Gives nullopt for a missing member as well as for one of another type, such as a number.
std::optional<QString> stringMember(const QJsonObject& object, const char* key) {
    const auto value = object.value(QLatin1String(key));
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

} // namespace

// The mutex is not recursive: methods ending in Locked expect the caller to hold it, and the
// others take it themselves. modelText is set once in the constructor and read without the lock.
struct HostedService::State {
    mutable std::mutex mutex;
    std::function<QString()> modelText;
    std::map<QString, QString> tokens; ///< installation → current token
    // Settlement id → outcome; an empty outcome means that it is still open.
    std::map<QString, QString> settlements;
    Credits credits;
    qint64 revision = 0;
    qint64 nextSettlement = 1;
    bool exhausted = false;
    QByteArray upstreamProvider = "stub-upstream";
    QByteArray upstreamFallback = "false";
    int rateLimitedUploads = 0;
    int retryAfterSeconds = 0;
    int failingSettlements = 0;
    int settlementFailure = 503;

    bool authorized(const StubRequest& request) const {
        const auto header = request.header("Authorization");
        if (!header || !header->startsWith("Bearer ")) {
            return false;
        }
        // 7 is the length of "Bearer ", which the check above matches in this exact case.
        const QString token = QString::fromUtf8(header->mid(7));
        std::lock_guard lock(mutex);
        for (const auto& [installation, current] : tokens) {
            if (current == token) {
                return true;
            }
        }
        return false;
    }

    /// Adds the credit figures with a new revision (under the lock).
    StubReply withFiguresLocked(StubReply reply) {
        // Raised for each reply with figures, so of two such replies the one with the higher
        // number is the later.
        ++revision;
        reply.withHeader("X-Credits-Remaining", QByteArray::number(credits.remaining))
            .withHeader("X-Credits-Bonus", QByteArray::number(credits.bonus))
            .withHeader("X-Credit-Revision", QByteArray::number(revision));
        return reply;
    }

    // Ids count up from stl-1 and are not reused, so each call adds a new open entry.
    QString openSettlementLocked() {
        const QString id = QStringLiteral("stl-%1").arg(nextSettlement++);
        settlements[id] = QString();
        return id;
    }

    StubReply bootstrap(const StubRequest& request) {
        const auto body = jsonObject(request.body);
        const auto installation = body ? stringMember(*body, "installationId") : std::nullopt;
        const auto token = body ? stringMember(*body, "installationToken") : std::nullopt;
        const auto fingerprint = body ? stringMember(*body, "deviceFingerprint") : std::nullopt;
        // All three must be present as strings, although the fingerprint is not kept. A body that
        // is no JSON object leaves all three unset and ends here too.
        if (!installation || !token || !fingerprint) {
            return errorReply(400, "invalid_request",
                              "installationId, installationToken and "
                              "deviceFingerprint are required");
        }
        std::lock_guard lock(mutex);
        tokens[*installation] = *token; // a new token for a known installation rotates it
        return StubReply::json(compact({{"authVersion", 2},
                                        {"installationId", *installation},
                                        {"installationToken", *token},
                                        {"creditsRemaining", credits.remaining},
                                        {"creditsBonus", credits.bonus}}));
    }

    StubReply model(QByteArray body) {
        std::lock_guard lock(mutex);
        // Refusing comes before anything is recorded, so a 402 opens no settlement and leaves the
        // revision alone.
        if (exhausted) {
            return errorReply(402, "credits_exhausted", "no credits left");
        }
        const QString settlement = openSettlementLocked();
        return withFiguresLocked(StubReply::json(std::move(body)))
            .withHeader("X-Credit-Settlement", settlement.toUtf8())
            .withHeader("X-Upstream-Provider", upstreamProvider)
            .withHeader("X-Upstream-Fallback", upstreamFallback);
    }

    StubReply creditsStatus() {
        std::lock_guard lock(mutex);
        if (exhausted) {
            return errorReply(402, "credits_exhausted", "no credits left");
        }
        return withFiguresLocked(StubReply::json(
            compact({{"creditsRemaining", credits.remaining}, {"creditsBonus", credits.bonus}})));
    }

    StubReply settle(const StubRequest& request) {
        const auto body = jsonObject(request.body);
        const auto id = body ? stringMember(*body, "settlementId") : std::nullopt;
        const auto outcome = body ? stringMember(*body, "outcome") : std::nullopt;
        std::lock_guard lock(mutex);
        // This comes before validation: after failSettlements(2, 503) the next two requests get
        // 503 whatever they contain, and the third is handled normally. The settlement itself is
        // not touched, so a retry can still settle it.
        if (failingSettlements > 0) {
            --failingSettlements;
            return errorReply(settlementFailure, "unavailable", "settlement unavailable");
        }
        if (!id || !outcome || (*outcome != u"confirm" && *outcome != u"cancel")) {
            return errorReply(400, "invalid_request", "settlementId and outcome are required");
        }
        const auto found = settlements.find(*id);
        if (found == settlements.end()) {
            return errorReply(404, "not_found", "unknown settlement");
        }
        if (found->second.isEmpty()) {
            found->second = *outcome; // settled once; repeats change nothing
        }
        auto reply = StubReply::json(compact({{"settlementId", *id}, {"outcome", found->second}}));
        // The stored outcome decides, not the requested one: cancelling a settlement that is
        // already confirmed answers "confirm", with figures. Confirming takes nothing off the
        // credits, which change only through setCredits.
        return found->second == u"confirm" ? withFiguresLocked(std::move(reply)) : reply;
    }

    StubReply deviceProfile(const StubRequest& request) {
        std::lock_guard lock(mutex);
        // A limited upload is counted and refused before its body is looked at, so even an invalid
        // one uses up a refusal.
        if (rateLimitedUploads > 0) {
            --rateLimitedUploads;
            return errorReply(429, "rate_limited", "too many uploads")
                .withHeader("Retry-After", QByteArray::number(retryAfterSeconds));
        }
        if (!jsonObject(request.body)) {
            return errorReply(400, "invalid_request", "a JSON object is required");
        }
        return StubReply::json(R"({"ok":true})");
    }
};

HostedService::HostedService(std::function<QString()> modelText)
    : m_state(std::make_shared<State>()) {
    m_state->modelText = std::move(modelText);
}

HostedService::~HostedService() = default;

QList<StubRoute> HostedService::routes() {
    // The handlers hold the shared pointer by value, so the state lives on while any of them does,
    // even after the HostedService is destroyed.
    const auto state = m_state;
    // Every route but the bootstrap wants a registered bearer token.
    const auto guarded = [state](auto answer) {
        return [state, answer](const StubRequest& request) {
            // authorized() has released the mutex again when the answer runs. Holding it across
            // both would deadlock, since the answers lock it themselves.
            if (!state->authorized(request)) {
                return errorReply(401, "unauthorized", "invalid installation token")
                    .withHeader("WWW-Authenticate", "Bearer");
            }
            return answer(request);
        };
    };
    // Evaluated before State::model takes the lock, so the callback may call this service's own
    // methods. It also runs when the reply turns out to be a 402.
    const auto text = [state] { return state->modelText ? state->modelText() : QString(); };
    return {
        {kBootstrap, "POST", QStringLiteral("/v2/auth/bootstrap"),
         [state](const StubRequest& request) { return state->bootstrap(request); }},
        {kChatCompletions, "POST", QStringLiteral("/v1/chat/completions"),
         guarded([state, text](const StubRequest&) { return state->model(openAIChatBody(text())); })},
        {kMessages, "POST", QStringLiteral("/v1/messages"),
         guarded([state, text](const StubRequest&) { return state->model(anthropicMessageBody(text())); })},
        {kGenerateContent, "POST", QStringLiteral("/v1beta/models/[^/]+:generateContent"),
         guarded([state, text](const StubRequest&) { return state->model(geminiGenerateBody(text())); })},
        {kCreditsStatus, "GET", QStringLiteral("/v1/credits/status"),
         guarded([state](const StubRequest&) { return state->creditsStatus(); })},
        {kSettle, "POST", QStringLiteral("/v1/credits/settle"),
         guarded([state](const StubRequest& request) { return state->settle(request); })},
        {kDeviceProfile, "POST", QStringLiteral("/v1/device-profile"),
         guarded([state](const StubRequest& request) { return state->deviceProfile(request); })},
    };
}

// Leaves the revision as it is; the next reply that carries figures raises it.
void HostedService::setCredits(Credits credits) {
    std::lock_guard lock(m_state->mutex);
    m_state->credits = credits;
}

HostedService::Credits HostedService::credits() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->credits;
}

// Affects the model and credit status routes; bootstrap, settling and device profiles go on
// answering.
void HostedService::setExhausted(bool exhausted) {
    std::lock_guard lock(m_state->mutex);
    m_state->exhausted = exhausted;
}

// Both values go out unchanged as header text, on successful model replies only.
void HostedService::setUpstream(QByteArray provider, QByteArray fallback) {
    std::lock_guard lock(m_state->mutex);
    m_state->upstreamProvider = std::move(provider);
    m_state->upstreamFallback = std::move(fallback);
}

// With (30, 2) the next two authorized uploads get a 429 with "Retry-After: 30". A new call
// replaces the remaining count, and 0 ends the limit.
void HostedService::rateLimitDeviceProfile(int retryAfterSeconds, int times) {
    std::lock_guard lock(m_state->mutex);
    m_state->retryAfterSeconds = retryAfterSeconds;
    m_state->rateLimitedUploads = times;
}

void HostedService::failSettlements(int times, int status) {
    std::lock_guard lock(m_state->mutex);
    m_state->failingSettlements = times;
    m_state->settlementFailure = status;
}

std::optional<QString> HostedService::tokenOf(const QString& installationId) const {
    std::lock_guard lock(m_state->mutex);
    const auto found = m_state->tokens.find(installationId);
    if (found == m_state->tokens.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The installation's entry no longer authorizes requests until it bootstraps again. An unknown id
// changes nothing.
void HostedService::revoke(const QString& installationId) {
    std::lock_guard lock(m_state->mutex);
    m_state->tokens.erase(installationId);
}

// Opens a settlement without a model call, from the same id counter, and leaves the revision
// alone.
QString HostedService::openSettlement() {
    std::lock_guard lock(m_state->mutex);
    return m_state->openSettlementLocked();
}

// Returns a copy, so the caller can walk through it while requests change the original.
std::map<QString, QString> HostedService::settlements() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->settlements;
}

qint64 HostedService::revision() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->revision;
}

} // namespace quill::stub
