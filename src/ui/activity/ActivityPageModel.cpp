#include "ui/activity/ActivityPageModel.h"

#include "core/defaults/DefaultsStore.h"
#include "diagnostics/Logger.h"
#include "history/HistoryStatsModel.h"
#include "history/HistoryStore.h"
#include "history/InternetDateTime.h"
#include "settings/SettingsStore.h"

#include <QPointer>
#include <array>

namespace quill {

namespace {

// Indexed by Qt's day of the week modulo 7 (Sunday first).
const std::array<QString, 7> kWeekdays{QStringLiteral("周日"), QStringLiteral("周一"), QStringLiteral("周二"),
                                       QStringLiteral("周三"), QStringLiteral("周四"), QStringLiteral("周五"),
                                       QStringLiteral("周六")};

} // namespace

ActivityPageModel::ActivityPageModel(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_stats(dependencies.stats)
    , m_settings(dependencies.settings)
    , m_defaults(dependencies.defaults)
    , m_clock(dependencies.clock)
    , m_timeZone(std::move(dependencies.timeZone))
    , m_onChange(std::move(dependencies.onChange))
    , m_logger(dependencies.logger != nullptr ? *dependencies.logger : Logger::shared())
    , m_historyRetention(m_settings.settings().historyRetention) {
    // Rows come only from a store that answered: the history can be read again.
    connect(&m_stats, &HistoryStatsModel::recordsChanged, this, [this] {
        ++m_historyAnswers;
        m_historyUnavailable = false;
    });
    for (auto signal : {&HistoryStatsModel::recordsChanged, &HistoryStatsModel::vocabularyChanged,
                        &HistoryStatsModel::dailyCountsChanged, &HistoryStatsModel::typingChanged,
                        &HistoryStatsModel::typingUnavailableChanged}) {
        connect(&m_stats, signal, this, &ActivityPageModel::changed);
    }
    connect(&m_stats.store(), &HistoryStore::writeRefusalChanged, this, &ActivityPageModel::changed);
}

bool ActivityPageModel::historyNotWritable() const {
    return m_stats.store().refusesWrites();
}

QTimeZone ActivityPageModel::zone() const {
    return m_timeZone.value_or(QTimeZone::systemTimeZone());
}

QString ActivityPageModel::chartMetric() const {
    return m_defaults.string(kChartMetricKey).value_or(kConversionsMetric);
}

void ActivityPageModel::setChartMetric(const QString& metric) {
    if (metric == chartMetric()) {
        return;
    }
    // A metric the file did not take is taken back by the store: the chart shows what the next start loads.
    if (auto written = m_defaults.commit({{kChartMetricKey, metric}}); written.ok()) {
        m_chartMetricSaveFailure.reset();
    } else {
        m_logger.write(LogLevel::Warn, QStringLiteral("setting not saved: chartMetric"),
                       {{QStringLiteral("reason"), written.error()}});
        m_chartMetricSaveFailure = written.error();
    }
    Q_EMIT changed();
}

void ActivityPageModel::setStatsTab(int tab) {
    if (tab != m_statsTab) {
        m_statsTab = tab;
        Q_EMIT changed();
    }
}

void ActivityPageModel::commitRetention(qint64 limit) {
    m_historyRetention = limit;
    if (m_settings.settings().historyRetention != limit) {
        // The store normalises the record and writes and announces it only when it changed.
        auto written =
            m_settings.update([limit](AppSettings& settings) { settings.historyRetention = limit; });
        if (written.ok()) {
            m_retentionSaveFailure.reset();
        } else {
            m_logger.write(LogLevel::Warn, QStringLiteral("setting not saved: historyRetention"),
                           {{QStringLiteral("reason"), written.error()}});
            m_retentionSaveFailure = written.error();
            // The field shows the limit the next start will load.
            m_historyRetention = m_settings.settings().historyRetention;
        }
    }
    if (m_onChange) {
        m_onChange();
    }
    Q_EMIT changed();
}

void ActivityPageModel::appeared() {
    m_historyRetention = m_settings.settings().historyRetention;
    m_retentionSaveFailure.reset();
    m_chartMetricSaveFailure.reset();
    m_dayToggledSinceAppeared = false;
    // Only today opens, also when the rows arrive after the page has shown what it had, unless the user
    // opened or closed a day meanwhile (the rows come late while another program holds the file).
    m_stats.reload([self = QPointer<ActivityPageModel>(this), answers = m_historyAnswers] {
        if (self) {
            // A reload that brought no rows met a store that could not answer (the file cannot be opened
            // or read): the list would otherwise look like one never used.
            self->m_historyUnavailable = self->m_historyAnswers == answers;
            if (!self->m_dayToggledSinceAppeared) {
                self->initCollapsedDays();
            }
            Q_EMIT self->changed();
        }
    });
    initCollapsedDays();
    Q_EMIT changed();
}

void ActivityPageModel::clearHistory() {
    m_stats.store().deleteAll();
}

QList<HistoryDayGroup> ActivityPageModel::groupedRecords() const {
    QList<HistoryDayGroup> groups;
    for (const auto& record : m_stats.records()) {
        const QString key = dateGroupKey(record.createdAt);
        if (groups.isEmpty() || groups.last().day != key) {
            groups.append(HistoryDayGroup{key, {}});
        }
        groups.last().records.append(record);
    }
    return groups;
}

void ActivityPageModel::initCollapsedDays() {
    m_collapsedDays.clear();
    for (const auto& group : groupedRecords()) {
        if (group.day != kToday) {
            m_collapsedDays.insert(group.day);
        }
    }
}

void ActivityPageModel::toggleDay(const QString& day) {
    m_dayToggledSinceAppeared = true;
    if (!m_collapsedDays.remove(day)) {
        m_collapsedDays.insert(day);
    }
    Q_EMIT changed();
}

QString ActivityPageModel::dateGroupKey(const QString& createdAt) const {
    const auto parsed = internet_date_time::parse(createdAt, false);
    if (!parsed) {
        return kUnknownDay;
    }
    const QTimeZone local = zone();
    const QDate day = parsed->toTimeZone(local).date();
    const QDate today = m_clock.now().toTimeZone(local).date();
    if (day == today) {
        return kToday;
    }
    if (day == today.addDays(-1)) {
        return kYesterday;
    }
    return QStringLiteral("%1月%2日 ").arg(day.month()).arg(day.day()) + kWeekdays.at(day.dayOfWeek() % 7);
}

QString ActivityPageModel::formatTime(const QString& createdAt) const {
    const auto parsed = internet_date_time::parse(createdAt, false);
    if (!parsed) {
        return {};
    }
    return parsed->toTimeZone(zone()).toString(QStringLiteral("HH:mm"));
}

} // namespace quill
