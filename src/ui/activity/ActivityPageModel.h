#pragma once

#include "core/async/Clock.h"
#include "ui/activity/HistoryDayGroup.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

namespace quill {

class DefaultsStore;
class HistoryStatsModel;
class Logger;
class SettingsStore;

/// The state and logic of the activity page: the chart metric (kept in the defaults), the sub-tab, the
/// retention limit and its commit, the day groups of the history list with their collapse state, and
/// clearing. The figures and lists come from the statistics model, which reloads whenever the history or
/// typed-word store announces a change; `changed()` follows. Main thread.
class ActivityPageModel final : public QObject {
    Q_OBJECT
public:
    static inline const QString kChartMetricKey = QStringLiteral("activity.chartMetric");
    static inline const QString kConversionsMetric = QStringLiteral("conversions");
    static inline const QString kTypingMetric = QStringLiteral("typing");
    static inline const QString kToday = QStringLiteral("今天");
    static inline const QString kYesterday = QStringLiteral("昨天");
    static inline const QString kUnknownDay = QStringLiteral("未知日期");

    struct Dependencies {
        HistoryStatsModel& stats;
        SettingsStore& settings;
        DefaultsStore& defaults;
        const Clock& clock;
        /// Local days are counted in this zone; the system's current zone when absent.
        std::optional<QTimeZone> timeZone;
        /// Called after every retention commit, changed or not.
        std::function<void()> onChange;
        /// Where a limit that was not saved is logged; the shared logger when null.
        Logger* logger = nullptr;
    };
    /// The line shown at the retention field when the limit was not saved.
    static inline const QString kRetentionNotSaved = QStringLiteral("未能保存，已恢复为原来的条数");

    explicit ActivityPageModel(Dependencies dependencies, QObject* parent = nullptr);

    [[nodiscard]] HistoryStatsModel& stats() const { return m_stats; }

    /// "conversions" unless the defaults hold another value.
    [[nodiscard]] QString chartMetric() const;
    /// Stores the metric. One the file did not take is logged, the stored one shown again and
    /// `chartMetricSaveFailure()` set.
    void setChartMetric(const QString& metric);
    /// Why the last metric was not saved, until a metric is saved or the page appears again.
    [[nodiscard]] const std::optional<QString>& chartMetricSaveFailure() const {
        return m_chartMetricSaveFailure;
    }
    /// The line shown at the metric chooser when the metric was not saved.
    static inline const QString kChartMetricNotSaved = QStringLiteral("配置保存失败，请重试");
    /// Only "typing" shows the typed-word chart; any other value the conversions chart.
    [[nodiscard]] bool showsTypingChart() const { return chartMetric() == kTypingMetric; }

    /// 0 history, 1 vocabulary.
    [[nodiscard]] int statsTab() const { return m_statsTab; }
    void setStatsTab(int tab);

    [[nodiscard]] qint64 historyRetention() const { return m_historyRetention; }
    /// Stores the new limit in the settings record (when it differs) and calls the page's change callback.
    /// Nothing is clamped and nothing is trimmed now: the store applies the limit at its next insert. A
    /// limit the file did not take is logged, the stored one shown again and `retentionSaveFailure()` set.
    void commitRetention(qint64 limit);
    /// Why the last limit was not saved, until a limit is saved or the page appears again.
    [[nodiscard]] const std::optional<QString>& retentionSaveFailure() const {
        return m_retentionSaveFailure;
    }

    /// The history store could not answer the page's last reload (its file cannot be opened or read),
    /// until it answers again.
    [[nodiscard]] bool historyUnavailable() const { return m_historyUnavailable; }
    /// The history list's title while the history cannot be read, and the line under it.
    static inline const QString kHistoryUnavailable = QStringLiteral("暂时无法读取翻译记录");
    static inline const QString kHistoryUnavailableDetail =
        QStringLiteral("记录文件无法打开，新的翻译记录可能不会保存");

    /// The history store drops new conversions: its database can be read but refuses rows (a read-only file
    /// or folder, a full disk), until it takes one again.
    [[nodiscard]] bool historyNotWritable() const;
    /// The line over the history list while the store drops new conversions.
    static inline const QString kHistoryNotWritable = QStringLiteral("翻译记录无法写入，新的记录不会保存");

    /// The page came on screen: reload the statistics, reread the retention limit, open only today. A day
    /// opened or closed before the reloaded rows arrive stays as the user left it.
    void appeared();
    /// Queues the removal of every history row; the vocabulary stays.
    void clearHistory();

    [[nodiscard]] QList<HistoryDayGroup> groupedRecords() const;
    [[nodiscard]] const QSet<QString>& collapsedDays() const { return m_collapsedDays; }
    [[nodiscard]] bool isCollapsed(const QString& day) const { return m_collapsedDays.contains(day); }
    void initCollapsedDays();
    void toggleDay(const QString& day);

    /// "今天", "昨天", "M月d日 周X", or "未知日期" for a time that does not parse.
    [[nodiscard]] QString dateGroupKey(const QString& createdAt) const;
    /// "HH:mm", or empty for a time that does not parse.
    [[nodiscard]] QString formatTime(const QString& createdAt) const;

Q_SIGNALS:
    void changed();

private:
    [[nodiscard]] QTimeZone zone() const;

    HistoryStatsModel& m_stats;
    SettingsStore& m_settings;
    DefaultsStore& m_defaults;
    const Clock& m_clock;
    std::optional<QTimeZone> m_timeZone;
    std::function<void()> m_onChange;
    Logger& m_logger;
    std::optional<QString> m_retentionSaveFailure;
    std::optional<QString> m_chartMetricSaveFailure;
    int m_statsTab = 0;
    qint64 m_historyRetention = 100;
    QSet<QString> m_collapsedDays;
    bool m_dayToggledSinceAppeared = false;
    quint64 m_historyAnswers = 0;
    bool m_historyUnavailable = false;
};

} // namespace quill
