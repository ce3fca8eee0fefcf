#pragma once

#include "providers/OfficialSessionProviding.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace quill {

/// The installation that credit figures and settlements belong to: the trimmed installation identifier
/// of the official session held now; none without a session or with an empty identifier. No network.
[[nodiscard]] QCoro::Task<std::optional<QString>> currentCreditIdentity(OfficialSessionProviding& session);

} // namespace quill
