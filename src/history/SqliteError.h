#pragma once

#include "history/StoreError.h"

#include <exception>

namespace quill {

/// Maps an exception thrown by SQLiteCpp (or anything else) to the logged domain and code.
[[nodiscard]] StoreError storeErrorFromException(const std::exception& error);

} // namespace quill
