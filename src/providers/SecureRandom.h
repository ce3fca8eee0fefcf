#pragma once

#include <QByteArray>
#include <optional>

namespace quill::SecureRandom {

/// `count` bytes from the kernel's cryptographic random generator; nothing when it cannot supply them.
[[nodiscard]] std::optional<QByteArray> bytes(qsizetype count);

} // namespace quill::SecureRandom
