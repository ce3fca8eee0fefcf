/*
 * Frames each translation call and routes its requests, sharing one settlement object and one
 * credit gate between the round trip and the delivery calls. A call fixes its connection and
 * deadline once, runs its operation, then cleans the resulting text; custom-route results also
 * pass a cancellation and length check before they are reported. Nested operations skip that
 * finishing work because the outermost call does it. Queued confirmations are replayed at start
 * and on every usable path update.
 */
#include "translation/TranslationClient.h"

#include "core/async/MainThread.h"
#include "pinyin/AsciiTokenAnalysis.h"
#include "providers/CustomAPITransport.h"
#include "providers/OfficialEndpoint.h"
#include "settings/SettingsStore.h"
#include "translation/ChatRoundTrip.h"
#include "translation/CreditFigureGate.h"
#include "translation/CustomTransportSender.h"
#include "translation/DeliverySettlement.h"
#include "translation/QtNetworkPathMonitor.h"
#include "translation/TranslationErrorText.h"
#include "translation/TypedTextSanitizer.h"

namespace quill {

namespace {

// Compared with QString::size(), so a character outside the basic plane counts as two. Exactly 10
// 000 units pass; 10 001 fail.
constexpr qsizetype kMaximumCustomTextUnits = 10'000;

Failure<TranslationError> failure(const QString& message) {
    return fail(TranslationError::withMessage(message));
}

/// Keeps the settlement alive while one replay runs, even if the client goes away meanwhile.
QCoro::Task<void> flushHolding(std::shared_ptr<DeliverySettlement> settlement) {
    auto flushing = settlement->flushOutbox();
    co_await flushing;
}

} // namespace

// The order matters: the gate exists before the settlement, and both before the round trip that
// receives them. The monitor starts after these, since its handler reads m_settlement to schedule
// a replay.
TranslationClient::TranslationClient(Dependencies dependencies, TranslationClientCallbacks callbacks)
    : m_deps(std::move(dependencies))
    , m_callbacks(std::move(callbacks))
    , m_customSender(std::move(m_deps.customSender))
    , m_gate(std::make_shared<CreditFigureGate>())
    , m_pathMonitor(std::move(m_deps.pathMonitor)) {
    if (!m_customSender) {
        m_customSender = std::make_shared<CustomTransportSender>(CustomAPITransport::shared());
    }
    if (!m_pathMonitor) {
        m_pathMonitor = std::make_unique<QtNetworkPathMonitor>();
    }
    m_settlement = std::make_shared<DeliverySettlement>(
        DeliverySettlement::Dependencies{m_deps.officialSession, m_deps.defaults, m_deps.clock, m_deps.logger,
                                         m_deps.officialBaseURL, m_callbacks.officialSessionReady,
                                         m_callbacks.credits},
        m_gate);
    // The connectivity lambda captures `this`. That holds because the client cannot be copied and
    // owns the round trip.
    m_roundTrip = std::make_unique<ChatRoundTrip>(ChatRoundTrip::Dependencies{
        m_deps.officialSession, *m_customSender, m_deps.clock, m_deps.logger, m_gate, m_settlement,
        [this] { return isConnected(); }, m_callbacks.officialSessionReady, m_callbacks.credits});
    // The monitor is destroyed first, so its handler never outlives the client.
    m_pathMonitor->start([this](bool usable) { onPathUpdate(usable); });
    // Picks up confirmations left in the store by an earlier run, without waiting for a path
    // update.
    startOutboxFlush();
}

TranslationClient::~TranslationClient() {
    // Ends path updates while the members used by onPathUpdate still exist.
    m_pathMonitor.reset();
}

const AppSettings& TranslationClient::settings() const {
    return m_deps.settingsStore.settings();
}

// Settings are read afresh here, so a later change affects the next snapshot but not one already
// handed out.
LLMConnectionSnapshot TranslationClient::fallbackConnection() const {
    const AppSettings& current = settings();
    const auto route = m_callbacks.route ? m_callbacks.route() : ProviderAdapter::Route::custom;
    LLMConnectionSnapshot snapshot;
    snapshot.route = route;
    snapshot.provider = current.provider;
    snapshot.modelName = current.modelName;
    // The official route keeps the base URL as configured and leaves apiKey unset; the version
    // suffix and the preset's key belong to the custom route.
    if (route == ProviderAdapter::Route::official) {
        snapshot.baseURL = current.baseURL;
        return snapshot;
    }
    snapshot.baseURL =
        OfficialEndpoint::normalizeBaseURL(current.baseURL) +
        (current.provider == LLMProvider::gemini ? QStringLiteral("/v1beta") : QStringLiteral("/v1"));
    // A missing callback and a callback that returns no key both end as an empty string.
    snapshot.apiKey = (m_callbacks.apiKey ? m_callbacks.apiKey() : std::nullopt).value_or(QString());
    return snapshot;
}

namespace {

/// Every English text leaves the client fit to be typed: no control or direction-changing characters.
TranslationResult sanitizedForTyping(TranslationResult result) {
    // Failures, abstain and unchanged carry no output to clean and pass through as they are.
    if (!result.ok() || !result.value().output()) {
        return result;
    }
    // Works on a copy and replaces only the text, so the other fields, such as interpretedChinese,
    // survive the rebuilt outcome.
    TranslationOutput output = *result.value().output();
    output.text = TypedTextSanitizer::sanitized(output.text);
    return TranslationOutcome::ok(std::move(output));
}

} // namespace

// Everything after the operation runs once per outermost call. Sanitizing comes before the length
// check, so the limit applies to the text that would really be typed.
QCoro::Task<TranslationResult>
TranslationClient::withInvocation(std::optional<LLMConnectionSnapshot> connection, bool reportStatus,
                                  std::stop_token stop, Operation operation) {
    LLMConnectionSnapshot snapshot;
    if (connection) {
        snapshot = *std::move(connection);
    } else if (m_callbacks.connection) {
        snapshot = m_callbacks.connection();
    } else {
        snapshot = fallbackConnection();
    }
    // The deadline is a fixed point on the client's clock: started at uptime 100 s with the
    // default timeout, all requests of the call must end by 120 s. The operation gets a reference
    // to this frame, which stays alive in the suspended coroutine until the operation finishes.
    const TranslationInvocation invocation{this, snapshot, m_deps.clock.uptime() + m_deps.invocationTimeout,
                                           std::move(stop)};
    auto running = operation(invocation);
    TranslationResult result = co_await running;
    result = sanitizedForTyping(std::move(result));
    // The official route ends here, so neither the cancellation override nor the length limit
    // touches its result.
    if (snapshot.route != ProviderAdapter::Route::custom) {
        co_return result;
    }
    // Checked after the await, so a stop that arrives while the operation runs replaces even a
    // successful result.
    if (invocation.isCancelled()) {
        co_return failure(TranslationErrorText::kCancelled);
    }
    if (result.ok()) {
        const TranslationOutput* output = result.value().output();
        if (output && output->text.size() > kMaximumCustomTextUnits) {
            result = failure(TranslationErrorText::kTranslationTooLong);
        }
    }
    // Comes after the length check: an overlong translation is reported as a failed call.
    if (reportStatus && m_callbacks.customResult) {
        m_callbacks.customResult(snapshot, result.ok());
    }
    co_return result;
}

QCoro::Task<TranslationResult> TranslationClient::runOperation(const TranslationInvocation* current,
                                                               std::stop_token stop, Operation operation) {
    // A nested call returns its result unsanitized and unreported, because the enclosing
    // withInvocation finishes the final result. The `stop` passed here is ignored in that case;
    // the frame's own token governs.
    if (current && current->client == this) {
        auto running = operation(*current);
        co_return co_await running;
    }
    auto running = withInvocation(std::nullopt, true, std::move(stop), std::move(operation));
    co_return co_await running;
}

QCoro::Task<TranslationResult> TranslationClient::sendChat(const TranslationInvocation* invocation,
                                                           ChatRequest request) {
    if (!invocation || invocation->client != this) {
        co_return failure(TranslationErrorText::kNoInvocation);
    }
    auto sending = m_roundTrip->send(*invocation, std::move(request));
    co_return co_await sending;
}

// Takes the result by value so that the output it refers to stays valid while the cancellation is
// awaited.
QCoro::Task<ResolverReading> TranslationClient::takeResolverReading(TranslationResult result) {
    if (!result.ok()) {
        co_return ResolverReading{std::nullopt, QStringLiteral("failure")};
    }
    const TranslationOutcome& outcome = result.value();
    if (outcome.isAbstain()) {
        co_return ResolverReading{std::nullopt, QStringLiteral("abstain")};
    }
    if (outcome.isUnchanged()) {
        co_return ResolverReading{std::nullopt, QStringLiteral("unchanged")};
    }
    // With failure, abstain and unchanged handled above, the remaining outcome must hold an
    // output; the dereference depends on that order.
    const TranslationOutput& output = *outcome.output();
    // A reading of "你好" is usable, while "nihao" or no reading at all goes on to the cancellation
    // below.
    if (output.interpretedChinese && CommandTranslationCore::containsHan(*output.interpretedChinese)) {
        co_return ResolverReading{output, QString()};
    }
    // Dropped without being delivered: its settlement must not stay open.
    auto cancelling = cancelDelivery(output);
    co_await cancelling;
    co_return ResolverReading{std::nullopt, QStringLiteral("none")};
}

QCoro::Task<void> TranslationClient::confirmDelivery(TranslationOutput output, std::stop_token stop) {
    // The local copy keeps the settlement alive if the client is destroyed during the wait; after
    // this line the coroutine no longer reads the client.
    const auto settlement = m_settlement;
    auto confirming = settlement->confirmDelivery(std::move(output), std::move(stop));
    co_await confirming;
}

QCoro::Task<void> TranslationClient::cancelDelivery(TranslationOutput output) {
    const auto settlement = m_settlement;
    auto cancelling = settlement->cancelDelivery(std::move(output));
    co_await cancelling;
}

void TranslationClient::onPathUpdate(bool usable) {
    // Stored before the callback runs, so a callback that asks isConnected() gets the new state.
    m_isConnected.store(usable);
    if (m_callbacks.networkStatus) {
        m_callbacks.networkStatus(usable);
    }
    // Runs on each usable update, even when the path was usable before.
    if (usable) {
        startOutboxFlush();
    }
}

// The posted turn holds only a weak reference: if the client is gone by then, no replay starts.
// Once it starts, flushHolding owns a strong reference for as long as the replay runs.
void TranslationClient::startOutboxFlush() {
    postToMain([weak = std::weak_ptr<DeliverySettlement>(m_settlement)] {
        if (auto settlement = weak.lock()) {
            // Nothing awaits this task; the replay continues after the local variable goes out of
            // scope.
            [[maybe_unused]] auto flushing = flushHolding(std::move(settlement));
        }
    });
}

} // namespace quill
