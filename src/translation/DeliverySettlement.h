#pragma once

#include "core/async/Clock.h"
#include "pinyin/TranslationOutput.h"
#include "providers/OfficialAuthSession.h"
#include "translation/CreditFigureGate.h"
#include "translation/CreditReport.h"
#include "translation/SettlementOutbox.h"
#include "translation/SettlementResult.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

namespace quill {

class DefaultsStore;
class Logger;
class OfficialSessionProviding;

/// Tells the official service whether the result behind a settlement reached the user: "confirm" when
/// it was delivered, "cancel" when not. Confirmations go into the outbox before they are sent, are tried
/// up to three times (200 ms and 400 ms apart) and stay queued while the service cannot be reached;
/// the outbox is replayed at start-up and whenever the network returns. Main thread.
class DeliverySettlement {
public:
    struct Dependencies {
        OfficialSessionProviding& officialSession;
        DefaultsStore& defaults;
        Clock& clock;
        Logger& logger;
        /// The official service every settlement goes to.
        QString officialBaseURL;
        std::function<void(const OfficialAuthSession&)> officialSessionReady;
        std::function<void(const CreditReport&)> credits;
    };

    static inline const QString kConfirm = QStringLiteral("confirm");
    static inline const QString kCancel = QStringLiteral("cancel");

    /// Every reference must outlive the settlement and any of its operations in flight.
    DeliverySettlement(Dependencies dependencies, std::shared_ptr<CreditFigureGate> gate);

    /// Confirms every settlement of `output` under the current credit identity (nothing without one).
    /// A stop request cuts the waits between attempts short.
    [[nodiscard]] QCoro::Task<void> confirmDelivery(TranslationOutput output, std::stop_token stop = {});
    /// Cancels every settlement of `output` whose confirmation is not queued; one attempt each.
    [[nodiscard]] QCoro::Task<void> cancelDelivery(TranslationOutput output);
    /// Sends each queued confirmation once; keeps only those that may still succeed.
    [[nodiscard]] QCoro::Task<void> flushOutbox();

    /// One settlement request. Without `id`, or without an identity (the given one, else the current
    /// credit identity), nothing is sent and the result is `rejected`.
    [[nodiscard]] QCoro::Task<SettlementResult> settle(std::optional<QString> id, QString outcome,
                                                       std::optional<QString> identity,
                                                       std::stop_token stop = {});

    [[nodiscard]] const SettlementOutbox& outbox() const { return m_outbox; }

private:
    Dependencies m_deps;
    std::shared_ptr<CreditFigureGate> m_gate;
    SettlementOutbox m_outbox;
};

} // namespace quill
