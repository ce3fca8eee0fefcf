#include "translation/CreditIdentity.h"

#include "core/text/Text.h"

namespace quill {

QCoro::Task<std::optional<QString>> currentCreditIdentity(OfficialSessionProviding& session) {
    auto reading = session.currentSession();
    const std::optional<OfficialAuthSession> current = co_await reading;
    if (!current) {
        co_return std::nullopt;
    }
    QString identity = text::trimmed(current->installationId);
    if (identity.isEmpty()) {
        co_return std::nullopt;
    }
    co_return identity;
}

} // namespace quill
