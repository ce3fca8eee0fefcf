/*
 * Brings a database up to date by running the registered migrations whose identifiers its
 * bookkeeping table lacks. Registration only fills a list; migrate creates the table if needed,
 * reads the recorded names once, then works through the list and turns a std::exception into a
 * StoreError.
 */
#include "history/Migrator.h"

#include "history/SqliteError.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <set>

namespace quill {

namespace {

void ensureAppliedTable(SQLite::Database& db) {
    db.exec(std::string("CREATE TABLE IF NOT EXISTS \"") + Migrator::kAppliedTable +
            "\" (\"identifier\" TEXT NOT NULL PRIMARY KEY)");
}

std::vector<QString> readApplied(SQLite::Database& db) {
    std::vector<QString> names;
    SQLite::Statement query(db, std::string("SELECT identifier FROM \"") + Migrator::kAppliedTable +
                                    "\" ORDER BY rowid");
    while (query.executeStep()) {
        names.push_back(QString::fromStdString(query.getColumn(0).getString()));
    }
    return names;
}

} // namespace

void Migrator::registerMigration(QString identifier, Migration migration) {
    // Identifiers must be unique. The recorded names are read once before the loop, so a second
    // entry with the same new name would run too, and its insert would then break the primary key.
    m_migrations.push_back({std::move(identifier), std::move(migration)});
}

Result<Ok, StoreError> Migrator::migrate(SQLite::Database& db) const {
    try {
        ensureAppliedTable(db);
        const auto appliedList = readApplied(db);
        const std::set<QString> applied(appliedList.begin(), appliedList.end());
        for (const auto& entry : m_migrations) {
            if (applied.contains(entry.identifier)) {
                continue;
            }
            // Rolls back on destruction unless committed, so an exception from the migration or
            // the insert undoes both, while migrations committed earlier in the run stay. SQLite
            // does not nest transactions, so a migration must not begin one of its own.
            SQLite::Transaction transaction(db);
            entry.migration(db);
            SQLite::Statement record(db, std::string("INSERT INTO \"") + kAppliedTable +
                                             "\" (identifier) VALUES (?)");
            record.bind(1, entry.identifier.toStdString());
            record.exec();
            transaction.commit();
        }
        return Ok{};
    } catch (const std::exception& error) {
        return fail(storeErrorFromException(error));
    }
}

} // namespace quill
