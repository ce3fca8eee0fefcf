#pragma once

#include <QtGlobal>
#include <optional>

namespace quill {

/// The highest credit revision accepted so far for one identity.
struct CreditRevisionGate {
    std::optional<qint64> highestRevision;

    friend bool operator==(const CreditRevisionGate&, const CreditRevisionGate&) = default;
};

} // namespace quill
