#pragma once

#include "core/async/Clock.h"
#include "pinyin/TranslationOutput.h"
#include "providers/LLMConnectionSnapshot.h"
#include "settings/AppSettings.h"
#include "settings/ServiceURLs.h"
#include "translation/ChatRequest.h"
#include "translation/NetworkPathMonitor.h"
#include "translation/ResolverReading.h"
#include "translation/TranslationClientCallbacks.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quill {

class ChatRoundTrip;
class CreditFigureGate;
class CustomRequestSender;
class DefaultsStore;
class DeliverySettlement;
class Logger;
class OfficialSessionProviding;
class PinyinDetector;
class SettingsStore;

/// The application's one language-model client. It gives every public operation its frame (connection
/// snapshot, 20-second deadline, stop token), sends the model requests of an operation one at a time over
/// the official session or the active custom endpoint, passes the official service's credit figures on,
/// and settles the delivery of official results. The translation operations themselves are built on the
/// frame: `runOperation` gives them their invocation, `sendChat` their model requests.
///
/// Main thread. The client must outlive every operation it runs; settlement work it starts by itself
/// (the outbox replays) keeps what it needs alive on its own.
class TranslationClient {
public:
    struct Dependencies {
        Logger& logger;
        /// Read at the moment of each call, never cached.
        const SettingsStore& settingsStore;
        const PinyinDetector& detector;
        OfficialSessionProviding& officialSession;
        /// Holds the settlement outbox.
        DefaultsStore& defaults;
        /// Deadlines, elapsed times and settlement retry waits.
        Clock& clock;
        /// Sends custom-route requests; null sends through the shared custom transport, which measures
        /// deadlines on the real clock (so `clock` must then be the real clock too).
        std::shared_ptr<CustomRequestSender> customSender;
        /// Null watches the network through Qt.
        std::unique_ptr<NetworkPathMonitor> pathMonitor;
        /// Where settlements go.
        QString officialBaseURL = service::officialBaseURL();
        /// How long one public operation may take, all its requests together.
        Nanoseconds invocationTimeout = std::chrono::seconds(20);
    };

    /// The body of an operation, run inside its invocation.
    using Operation = std::function<QCoro::Task<TranslationResult>(const TranslationInvocation&)>;

    /// Starts watching the network and replays the settlement outbox on a later turn.
    explicit TranslationClient(Dependencies dependencies, TranslationClientCallbacks callbacks = {});
    ~TranslationClient();
    TranslationClient(const TranslationClient&) = delete;
    TranslationClient& operator=(const TranslationClient&) = delete;

    // The frame of the operations.

    /// Runs `operation` in a new invocation: the given snapshot, else the one the callbacks provide, else
    /// the fallback built from the settings; a deadline `invocationTimeout` from now; `stop` as the call's
    /// stop token. On the custom route a cancelled call ends "已取消" (and reports nothing), an ok text over
    /// 10 000 UTF-16 units becomes "译文过长，已保留原文", and with `reportStatus` the outcome is reported.
    [[nodiscard]] QCoro::Task<TranslationResult>
    withInvocation(std::optional<LLMConnectionSnapshot> connection, bool reportStatus, std::stop_token stop,
                   Operation operation);
    /// The entry rule of every public operation: inside an invocation of this client (`current`) the
    /// operation runs in it, sharing its snapshot, deadline and stop token; otherwise in a new invocation
    /// (`withInvocation(none, true, stop, …)`).
    [[nodiscard]] QCoro::Task<TranslationResult> runOperation(const TranslationInvocation* current,
                                                              std::stop_token stop, Operation operation);
    /// Sends one model request within `invocation`; without an invocation of this client the call fails
    /// with "无法读取翻译配置". See ChatRoundTrip.
    [[nodiscard]] QCoro::Task<TranslationResult> sendChat(const TranslationInvocation* invocation,
                                                          ChatRequest request);
    /// Judges the result of a span-resolver step. A result that is not used, but holds settlements (an ok
    /// without a usable Chinese reading), has its delivery cancelled here.
    [[nodiscard]] QCoro::Task<ResolverReading> takeResolverReading(TranslationResult result);

    // Delivery of official results (by the flows that used them).

    /// The result reached the user: confirm its settlements (queued, up to three tries).
    [[nodiscard]] QCoro::Task<void> confirmDelivery(TranslationOutput output, std::stop_token stop = {});
    /// The result did not reach the user: cancel its settlements (unless a confirmation is queued).
    [[nodiscard]] QCoro::Task<void> cancelDelivery(TranslationOutput output);

    // What the operations read.

    [[nodiscard]] Logger& logger() const { return m_deps.logger; }
    [[nodiscard]] const PinyinDetector& detector() const { return m_deps.detector; }
    /// The settings record as it is now.
    [[nodiscard]] const AppSettings& settings() const;
    [[nodiscard]] Clock& clock() const { return m_deps.clock; }
    /// Whether the last network path update reported a usable path (true until the first one).
    [[nodiscard]] bool isConnected() const { return m_isConnected.load(); }
    /// The snapshot of a call that is given none and has no connection callback.
    [[nodiscard]] LLMConnectionSnapshot fallbackConnection() const;

private:
    void onPathUpdate(bool usable);
    void startOutboxFlush();

    Dependencies m_deps;
    TranslationClientCallbacks m_callbacks;
    std::shared_ptr<CustomRequestSender> m_customSender;
    std::shared_ptr<CreditFigureGate> m_gate;
    std::shared_ptr<DeliverySettlement> m_settlement;
    std::unique_ptr<ChatRoundTrip> m_roundTrip;
    std::atomic<bool> m_isConnected{true};
    std::unique_ptr<NetworkPathMonitor> m_pathMonitor; // last: stops before anything else goes
};

} // namespace quill
