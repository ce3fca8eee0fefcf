#include "translation/DeliverySettlement.h"

#include "core/async/Sleep.h"
#include "core/json/JsonWriter.h"
#include "core/text/Text.h"
#include "diagnostics/Logger.h"
#include "providers/OfficialEndpoint.h"
#include "providers/OfficialSessionProviding.h"
#include "translation/CreditHeaders.h"
#include "translation/CreditIdentity.h"

#include <QJsonObject>
#include <QUrl>
#include <chrono>

namespace quill {

namespace {

using namespace std::chrono_literals;

constexpr int kSettleTimeoutMs = 10'000;
constexpr int kConfirmAttempts = 3;

/// Session failures that no later attempt can overcome.
bool isPermanent(const RequestError& error) {
    const auto* session = std::get_if<OfficialSessionError>(&error);
    if (!session) {
        return false;
    }
    using Kind = OfficialSessionError::Kind;
    return session->kind == Kind::installationRefused || session->kind == Kind::unauthorized ||
           session->kind == Kind::invalidConfiguration || session->kind == Kind::keychain;
}

} // namespace

DeliverySettlement::DeliverySettlement(Dependencies dependencies, std::shared_ptr<CreditFigureGate> gate)
    : m_deps(std::move(dependencies))
    , m_gate(std::move(gate))
    , m_outbox(m_deps.defaults) {}

QCoro::Task<SettlementResult> DeliverySettlement::settle(std::optional<QString> id, QString outcome,
                                                         std::optional<QString> identity,
                                                         std::stop_token stop) {
    if (!id) {
        co_return SettlementResult::rejected;
    }
    std::optional<QString> known = std::move(identity);
    if (!known) {
        auto reading = currentCreditIdentity(m_deps.officialSession);
        std::optional<QString> current = co_await reading;
        known = std::move(current);
    }
    const QString owner = known ? text::trimmed(*known) : QString();
    if (owner.isEmpty()) {
        co_return SettlementResult::rejected;
    }

    const QUrl url(OfficialEndpoint::normalizeBaseURL(m_deps.officialBaseURL) +
                       QStringLiteral("/v1/credits/settle"),
                   QUrl::StrictMode);
    const auto body = json::writeJson(
        QJsonObject{{QStringLiteral("settlementId"), *id}, {QStringLiteral("outcome"), outcome}});
    if (!url.isValid() || !body.ok()) {
        co_return SettlementResult::rejected;
    }
    HTTPRequest request;
    request.method = "POST";
    request.request.setUrl(url);
    request.request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.request.setTransferTimeout(kSettleTimeoutMs);
    request.body = body.value();

    auto sending = m_deps.officialSession.data(std::move(request), m_deps.officialBaseURL, std::move(stop));
    const Result<HTTPReply, RequestError> reply = co_await sending;
    const LogContext context{{QStringLiteral("outcome"), outcome}};
    if (!reply.ok()) {
        m_deps.logger.write(LogLevel::Warn, QStringLiteral("credit settlement failed"), context, true);
        co_return isPermanent(reply.error()) ? SettlementResult::rejected : SettlementResult::transient;
    }

    auto reading = m_deps.officialSession.currentSession();
    const std::optional<OfficialAuthSession> session = co_await reading;
    if (session && m_deps.officialSessionReady) {
        m_deps.officialSessionReady(*session);
    }

    const HTTPResponse& response = reply.value().response;
    if (!response.isHTTP()) {
        co_return SettlementResult::transient;
    }
    const int status = *response.statusCode;
    if (status < 200 || status > 299) {
        m_deps.logger.write(LogLevel::Warn, QStringLiteral("credit settlement rejected"), context, true);
        co_return status >= 400 && status <= 499 ? SettlementResult::rejected : SettlementResult::transient;
    }
    if (outcome == kConfirm) {
        const CreditReport report{CreditHeaders::creditsRemaining(response),
                                  CreditHeaders::creditsBonus(response), CreditReport::Status::ok};
        if (m_gate->accepts(response, owner, false) && m_deps.credits) {
            m_deps.credits(report);
        }
    }
    co_return SettlementResult::settled;
}

QCoro::Task<void> DeliverySettlement::confirmDelivery(TranslationOutput output, std::stop_token stop) {
    if (output.settlementIDs.isEmpty()) {
        co_return;
    }
    auto reading = currentCreditIdentity(m_deps.officialSession);
    const std::optional<QString> identity = co_await reading;
    if (!identity) {
        co_return;
    }
    for (const QString& id : std::as_const(output.settlementIDs)) {
        m_outbox.enqueue(id, *identity);
        SettlementResult result = SettlementResult::transient;
        for (int attempt = 1; attempt <= kConfirmAttempts; ++attempt) {
            if (attempt > 1) {
                auto waiting =
                    sleepFor(m_deps.clock, attempt == 2 ? Nanoseconds(200ms) : Nanoseconds(400ms), stop);
                [[maybe_unused]] const bool waitedFully = co_await waiting;
            }
            auto sending = settle(id, kConfirm, identity, stop);
            result = co_await sending;
            if (result != SettlementResult::transient) {
                break;
            }
        }
        if (result != SettlementResult::transient) {
            m_outbox.remove(id);
        }
    }
}

QCoro::Task<void> DeliverySettlement::cancelDelivery(TranslationOutput output) {
    for (const QString& id : std::as_const(output.settlementIDs)) {
        if (m_outbox.contains(id)) {
            continue; // its confirmation is pending and takes precedence
        }
        auto sending = settle(id, kCancel, std::nullopt);
        [[maybe_unused]] const SettlementResult ignored = co_await sending;
    }
}

QCoro::Task<void> DeliverySettlement::flushOutbox() {
    const auto entries = m_outbox.queued();
    for (const auto& [id, identity] : entries) {
        auto sending = settle(id, kConfirm, identity);
        const SettlementResult result = co_await sending;
        if (result != SettlementResult::transient) {
            m_outbox.remove(id);
        }
    }
}

} // namespace quill
