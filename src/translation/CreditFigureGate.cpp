#include "translation/CreditFigureGate.h"

#include "translation/CreditHeaders.h"

namespace quill {

void CreditFigureGate::activate(const std::optional<QString>& identity) {
    if (!identity || identity->isEmpty()) {
        return;
    }
    std::lock_guard lock(m_lock);
    m_store.activeIdentity = *identity;
}

bool CreditFigureGate::shouldApply(const HTTPResponse& response, const std::optional<QString>& identity,
                                   bool activateIdentity) {
    if (!identity || identity->isEmpty()) {
        return true;
    }
    return accepts(response, *identity, activateIdentity);
}

bool CreditFigureGate::accepts(const HTTPResponse& response, const QString& identity, bool activateIdentity) {
    const auto revision = CreditHeaders::creditRevision(response);
    std::lock_guard lock(m_lock);
    return m_store.accepts(revision, identity, activateIdentity);
}

CreditRevisionGateStore CreditFigureGate::snapshot() const {
    std::lock_guard lock(m_lock);
    return m_store;
}

} // namespace quill
