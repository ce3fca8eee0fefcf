#pragma once

#include "stub-service/StubRoute.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace quill::stub {

/// The hosted (official) service as the stub service plays it: installations register and rotate
/// their tokens at bootstrap; every other endpoint wants "Authorization: Bearer <current token>" and
/// answers 401 otherwise. Model endpoints answer in their dialect with credit, settlement and
/// upstream headers; the credit status answers 200 (or 402 when exhausted); settlements are
/// idempotent and unknown ones 404; device profiles are taken (or rate limited with Retry-After).
/// Thread-safe: the routes run on server threads while a test configures the service.
class HostedService {
public:
    static inline const QString kBootstrap = QStringLiteral("hosted.bootstrap");
    static inline const QString kChatCompletions = QStringLiteral("hosted.chat");
    static inline const QString kMessages = QStringLiteral("hosted.messages");
    static inline const QString kGenerateContent = QStringLiteral("hosted.generate");
    static inline const QString kCreditsStatus = QStringLiteral("hosted.credits.status");
    static inline const QString kSettle = QStringLiteral("hosted.credits.settle");
    static inline const QString kDeviceProfile = QStringLiteral("hosted.device-profile");

    struct Credits {
        qint64 remaining = 100;
        qint64 bonus = 0;
    };

    /// `modelText` gives the text the model endpoints answer with.
    explicit HostedService(std::function<QString()> modelText);
    ~HostedService();
    HostedService(const HostedService&) = delete;
    HostedService& operator=(const HostedService&) = delete;

    /// The service's routes, for StubService::addRoute.
    [[nodiscard]] QList<StubRoute> routes();

    void setCredits(Credits credits);
    [[nodiscard]] Credits credits() const;
    /// Exhausted: the credit status and the model endpoints answer 402.
    void setExhausted(bool exhausted);
    /// The "X-Upstream-Provider" and "X-Upstream-Fallback" values of model replies.
    void setUpstream(QByteArray provider, QByteArray fallback);
    /// The next `times` device-profile uploads are answered 429 with "Retry-After: <seconds>".
    void rateLimitDeviceProfile(int retryAfterSeconds, int times = 1);
    /// The next `times` settlements are answered with `status` and change nothing.
    void failSettlements(int times, int status = 503);

    /// The installation's current token; nothing when it is not registered.
    [[nodiscard]] std::optional<QString> tokenOf(const QString& installationId) const;
    /// Forgets the installation: its token is refused until it bootstraps again.
    void revoke(const QString& installationId);
    /// Opens a settlement as a model reply would, and returns its identifier.
    [[nodiscard]] QString openSettlement();
    /// Every settlement by identifier with its outcome ("confirm", "cancel", or empty while open).
    [[nodiscard]] std::map<QString, QString> settlements() const;
    /// The revision of the last figures reported.
    [[nodiscard]] qint64 revision() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace quill::stub
