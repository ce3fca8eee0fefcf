#include "translation/CreditRevisionGateStore.h"

namespace quill {

bool CreditRevisionGateStore::accepts(std::optional<qint64> revision, const QString& identity,
                                      bool activate) {
    if (activate) {
        activeIdentity = identity;
    }
    if (!activeIdentity || *activeIdentity != identity) {
        return false;
    }
    const auto found = gates.find(identity);
    std::optional<qint64> highest = found == gates.end() ? std::nullopt : found->second.highestRevision;
    bool accepted = false;
    if (!revision) {
        accepted = !highest;
    } else if (*revision < 0) {
        accepted = false;
    } else if (!highest || *revision >= *highest) {
        accepted = true;
        highest = revision;
    }
    gates[identity] = CreditRevisionGate{highest};
    return accepted;
}

} // namespace quill
