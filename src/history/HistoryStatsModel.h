#pragma once

#include "history/HistoryRecord.h"
#include "history/TypingActivitySnapshot.h"
#include "history/VocabRecord.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <functional>

namespace quill {

class Clock;
class DesktopTypingActivity;
class HistoryStore;

/// The statistics behind the activity page: the newest history rows, the vocabulary, the conversions per
/// day and the typed-word snapshot. Reloads after each change the stores announce (the history's on a later
/// event-loop turn, the typed words' at once). Main thread; the history is read on its store's queue.
class HistoryStatsModel final : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 kRecordLimit = 100;
    static constexpr qint64 kVocabularyLimit = 200;
    static constexpr qint64 kDailyCountDays = 35;

    /// Subscribes to both stores and reloads once. `clock` gives "now" for the typed-word snapshot. The
    /// stores and the clock must outlive the model.
    HistoryStatsModel(HistoryStore& store, DesktopTypingActivity& typingActivity, const Clock& clock,
                      QObject* parent = nullptr);
    /// Over `store`, the shared typed-word store and the real clock.
    explicit HistoryStatsModel(HistoryStore& store, QObject* parent = nullptr);

    [[nodiscard]] const QList<HistoryRecord>& records() const { return m_records; }
    [[nodiscard]] const QList<VocabRecord>& vocabulary() const { return m_vocabulary; }
    [[nodiscard]] const QMap<QString, qint64>& dailyCounts() const { return m_dailyCounts; }
    [[nodiscard]] const TypingActivitySnapshot& typing() const { return m_typing; }
    [[nodiscard]] bool typingUnavailable() const { return m_typingUnavailable; }
    [[nodiscard]] HistoryStore& store() const { return m_store; }

    /// Reloads the typed words at once, then asks the history store for the rows, the vocabulary and the
    /// day counts; they arrive on a later turn (a store that cannot answer leaves them as they were), after
    /// which `loaded` runs.
    void reload(std::function<void()> loaded = {});
    /// A failing snapshot keeps the last `typing` and raises `typingUnavailable`.
    void reloadTyping();

Q_SIGNALS:
    // Each follows every assignment of its property, changed or not.
    void recordsChanged();
    void vocabularyChanged();
    void dailyCountsChanged();
    void typingChanged();
    void typingUnavailableChanged();

private:
    HistoryStore& m_store;
    DesktopTypingActivity& m_typingActivity;
    const Clock& m_clock;
    QList<HistoryRecord> m_records;
    QList<VocabRecord> m_vocabulary;
    QMap<QString, qint64> m_dailyCounts;
    TypingActivitySnapshot m_typing;
    bool m_typingUnavailable = false;
};

} // namespace quill
