#pragma once

#include <QString>
#include <QtGlobal>

namespace quill {

/// A failure inside the history or typed-word store: logged as a domain and a numeric code, never thrown
/// to callers.
struct StoreError {
    QString domain;
    qint64 code = 0;
    QString message;

    friend bool operator==(const StoreError&, const StoreError&) = default;
};

} // namespace quill
