#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <mutex>

namespace quill::KnownSecrets {

/// Secrets the process holds (the installation token, the session token) so that log redaction can mask
/// them wherever they appear, whatever their shape. Thread-safe.
namespace detail {
struct Registry {
    std::mutex mutex;
    QStringList values;
};
inline Registry& registry() {
    static Registry instance;
    return instance;
}
} // namespace detail

/// Shorter values are ignored: masking them would hide ordinary words.
inline constexpr qsizetype kMinimumLength = 12;

/// Remembers `value` for masking (the last 16 remembered are kept).
inline void add(const QString& value) {
    if (value.size() < kMinimumLength) {
        return;
    }
    auto& r = detail::registry();
    std::lock_guard lock(r.mutex);
    if (!r.values.contains(value)) {
        r.values.append(value);
        if (r.values.size() > 16) {
            r.values.removeFirst();
        }
    }
}

/// The values remembered so far.
[[nodiscard]] inline QStringList values() {
    auto& r = detail::registry();
    std::lock_guard lock(r.mutex);
    return r.values;
}

} // namespace quill::KnownSecrets
