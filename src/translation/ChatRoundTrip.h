#pragma once

#include "core/async/Clock.h"
#include "providers/HTTPReply.h"
#include "providers/OfficialAuthSession.h"
#include "providers/RequestError.h"
#include "translation/ChatRequest.h"
#include "translation/CreditReport.h"
#include "translation/TranslationInvocation.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

class CreditFigureGate;
class CustomRequestSender;
class DeliverySettlement;
class Logger;
class OfficialSessionProviding;

/// One model request of a translation call, start to finish: build it in the dialect of the call's
/// connection, send it over the official session or the custom sender, read the reply (credit figures,
/// settlement, model text), check the text against the request's output contract and guard it against
/// untranslated pinyin. The official route resends once after an HTTP 400 that names options it can
/// correct; a span-decision request may be repeated as often as the caller allows. A reply that is not
/// turned into a delivered result has its settlement cancelled here. Main thread.
class ChatRoundTrip {
public:
    struct Dependencies {
        OfficialSessionProviding& officialSession;
        CustomRequestSender& customSender;
        Clock& clock;
        Logger& logger;
        std::shared_ptr<CreditFigureGate> gate;
        std::shared_ptr<DeliverySettlement> settlement;
        /// Whether the network path is usable (the official route is not attempted otherwise).
        std::function<bool()> isConnected;
        std::function<void(const OfficialAuthSession&)> officialSessionReady;
        std::function<void(const CreditReport&)> credits;
    };

    explicit ChatRoundTrip(Dependencies dependencies);

    /// Sends `request` within `invocation` (which must outlive the call).
    [[nodiscard]] QCoro::Task<TranslationResult> send(const TranslationInvocation& invocation,
                                                      ChatRequest request);

private:
    struct Exchange;

    [[nodiscard]] QCoro::Task<TranslationResult> handleSuccess(const TranslationInvocation& invocation,
                                                               ChatRequest request, Exchange exchange,
                                                               HTTPReply reply);
    [[nodiscard]] TranslationResult handleSendFailure(const Exchange& exchange, const RequestError& error);
    [[nodiscard]] QCoro::Task<void> cancelSettlement(std::optional<QString> settlementID);
    [[nodiscard]] QCoro::Task<void> notifyOfficialSessionReady();
    void reportCredits(const CreditReport& report);

    Dependencies m_deps;
};

} // namespace quill
