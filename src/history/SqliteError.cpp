/*
 * Turns a caught exception into a StoreError, keeping SQLite's own error code where there is one
 * and using -1 otherwise.
 */
#include "history/SqliteError.h"

#include <SQLiteCpp/Exception.h>

namespace quill {

StoreError storeErrorFromException(const std::exception& error) {
    if (const auto* sqlite = dynamic_cast<const SQLite::Exception*>(&error)) {
        return {QStringLiteral("SQLite"), sqlite->getErrorCode(), QString::fromUtf8(sqlite->what())};
    }
    return {QStringLiteral("std::exception"), -1, QString::fromUtf8(error.what())};
}

} // namespace quill
