#pragma once

#include "providers/CancellationError.h"
#include "providers/CustomAPIError.h"
#include "providers/OfficialSessionError.h"
#include "providers/TransportError.h"

#include <variant>

namespace quill {

/// Why a request to a model service produced no reply: the caller was cancelled, the network failed,
/// the custom route refused (deadline, size limit), or the official session failed.
using RequestError = std::variant<CancellationError, TransportError, CustomAPIError, OfficialSessionError>;

} // namespace quill
