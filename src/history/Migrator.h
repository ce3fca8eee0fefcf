#pragma once

#include "core/Result.h"
#include "history/StoreError.h"

#include <QString>
#include <functional>
#include <vector>

namespace SQLite {
class Database;
}

namespace quill {

/// Applies named schema migrations once each, in registration order. Each migration runs in its own
/// transaction together with the record of its name, so a failing one leaves no trace and stops the run.
class Migrator {
public:
    using Migration = std::function<void(SQLite::Database&)>;

    /// Table holding the names of the applied migrations.
    static constexpr auto kAppliedTable = "schema_migrations";

    void registerMigration(QString identifier, Migration migration);

    /// Applies every registered migration not yet recorded in `db`.
    [[nodiscard]] Result<Ok, StoreError> migrate(SQLite::Database& db) const;

private:
    struct Entry {
        QString identifier;
        Migration migration;
    };
    std::vector<Entry> m_migrations;
};

} // namespace quill
