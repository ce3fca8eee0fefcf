// The history write path at its steady state (retention 300 reached: insert, count, trim one row, count
// the words) and the statistics page read, next to a bare one-row SQLite transaction as the baseline.
#include "core/async/RealClock.h"
#include "core/defaults/DefaultsStore.h"
#include "diagnostics/Logger.h"
#include "history/HistoryStore.h"
#include "settings/SettingsStore.h"

#include <QTemporaryDir>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

namespace {

using namespace quill;

const QString kTranslation = QStringLiteral("Please send me the quarterly report before Friday afternoon.");

/// A store over a fresh file with retention 300, already holding 300 rows.
struct FullStore {
    // Retention is set before the store is made and filled, so the fill already runs under the
    // limit of 300.
    FullStore() {
        (void)SettingsStore(defaults).update([](AppSettings& s) { s.historyRetention = 300; }); // in memory
        Logger::Options logOptions;
        logOptions.logDirectory = dir.path() + QStringLiteral("/logs");
        logOptions.console = [](const QByteArray&) {};
        logger = std::make_unique<Logger>(logOptions);
        HistoryStore::Options options;
        options.databasePath = dir.path() + QStringLiteral("/history.sqlite");
        options.defaults = &defaults;
        options.logger = logger.get();
        store = std::make_unique<HistoryStore>(options);
        // As many rows as the retention allows: the first timed insert makes 301 and so already
        // has one row to trim.
        for (int i = 0; i < 300; ++i) {
            store->insert(QStringLiteral("qing ba baogao fa gei wo"), kTranslation,
                          QStringLiteral("org.example"), 800);
        }
        store->drainWrites();
    }

    // The order of these members matters. They are destroyed in reverse, so the store goes before
    // the logger and the defaults it was given as raw pointers, and the directory with the
    // database and logs is removed last.
    QTemporaryDir dir;
    DefaultsStore defaults;
    std::unique_ptr<Logger> logger;
    std::unique_ptr<HistoryStore> store;
};

void BM_HistoryInsertAtRetention(benchmark::State& state) {
    FullStore full;
    for (auto _ : state) {
        full.store->insert(QStringLiteral("qing ba baogao fa gei wo"), kTranslation,
                           QStringLiteral("org.example"), 800);
        // Draining inside the loop charges each iteration for its own write, instead of letting
        // inserts pile up until after the timing.
        full.store->drainWrites();
    }
    // Checked outside the timed loop. The 1000 is well above 300, so a surplus row would show in
    // the size rather than be cut off by the page.
    if (full.store->fetchPage(0, 1000, false).size() != 300) {
        state.SkipWithError("retention not applied");
    }
}
BENCHMARK(BM_HistoryInsertAtRetention)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

void BM_HistoryFetchStatisticsPage(benchmark::State& state) {
    FullStore full;
    for (auto _ : state) {
        benchmark::DoNotOptimize(full.store->fetchPage(0, 100, false));
    }
}
BENCHMARK(BM_HistoryFetchStatisticsPage)->Unit(benchmark::kMicrosecond);

void BM_BareSqliteOneRowTransaction(benchmark::State& state) {
    QTemporaryDir dir;
    SQLite::Database db((dir.path() + QStringLiteral("/bare.sqlite")).toStdString(),
                        SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, body TEXT NOT NULL)");
    // Converted once before the loop, so the baseline does not time the change from UTF-16 to
    // UTF-8.
    const auto body = kTranslation.toStdString();
    for (auto _ : state) {
        SQLite::Transaction transaction(db);
        // Prepared anew for each row, so the baseline includes compiling the SQL as well as the
        // insert and commit.
        SQLite::Statement insert(db, "INSERT INTO t (body) VALUES (?)");
        insert.bind(1, body);
        insert.exec();
        transaction.commit();
    }
}
BENCHMARK(BM_BareSqliteOneRowTransaction)->Iterations(10'000)->Unit(benchmark::kMicrosecond);

} // namespace

// No event loop: the change notifications posted after each write are simply not delivered.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
