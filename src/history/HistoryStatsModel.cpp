#include "history/HistoryStatsModel.h"

#include "core/async/MainThread.h"
#include "core/async/RealClock.h"
#include "history/DesktopTypingActivity.h"
#include "history/HistoryStore.h"

#include <QPointer>

namespace quill {

HistoryStatsModel::HistoryStatsModel(HistoryStore& store, DesktopTypingActivity& typingActivity,
                                     const Clock& clock, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_typingActivity(typingActivity)
    , m_clock(clock) {
    // The reload runs on a later turn, after the notification has been delivered, not inside it.
    connect(&m_store, &HistoryStore::didChange, this, [this] {
        postToMain([self = QPointer<HistoryStatsModel>(this)] {
            if (self) {
                self->reload();
            }
        });
    });
    connect(&m_typingActivity, &DesktopTypingActivity::didChange, this, &HistoryStatsModel::reloadTyping);
    reload();
}

HistoryStatsModel::HistoryStatsModel(HistoryStore& store, QObject* parent)
    : HistoryStatsModel(store, DesktopTypingActivity::shared(), RealClock::shared(), parent) {}

void HistoryStatsModel::reload(std::function<void()> loaded) {
    reloadTyping();
    // Read on the store's queue: the page keeps what it shows until the answer comes.
    m_store.loadStatistics(kRecordLimit, kVocabularyLimit, kDailyCountDays, this,
                           [this, loaded = std::move(loaded)](std::optional<HistoryStatistics> statistics) {
                               if (statistics) {
                                   m_records = std::move(statistics->records);
                                   Q_EMIT recordsChanged();
                                   m_vocabulary = std::move(statistics->vocabulary);
                                   Q_EMIT vocabularyChanged();
                                   m_dailyCounts = std::move(statistics->dailyCounts);
                                   Q_EMIT dailyCountsChanged();
                               }
                               if (loaded) {
                                   loaded();
                               }
                           });
}

void HistoryStatsModel::reloadTyping() {
    auto snapshot = m_typingActivity.snapshot(m_clock.now());
    if (snapshot.ok()) {
        m_typing = std::move(snapshot).value();
        Q_EMIT typingChanged();
        m_typingUnavailable = false;
    } else {
        m_typingUnavailable = true;
    }
    Q_EMIT typingUnavailableChanged();
}

} // namespace quill
